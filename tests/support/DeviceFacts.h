#pragma once
// What the configurator reads from a keyboard that arrives, as the presence monitor does,
// for tests that connect the command link themselves: the keyboard's default matrix and its
// macro capacity, into the configuration image; and the key matrix a write should leave.

#include <gtest/gtest.h>

#include "device/Protocol.h"
#include "model/ConfigImage.h"
#include "model/KeyMatrix.h"

namespace t44::test {

inline void readDefaultMatrixIntoImage(model::ConfigImage &image) {
    model::KeyMatrixBlock matrix;
    ASSERT_EQ(device::readDefaultMatrix(matrix.data()), device::ResultCode::Success);
    image.setDefaultMatrix(matrix);
}

// The default matrix, then the macro capacity from the device information.
inline void readDeviceFacts(model::ConfigImage &image) {
    ASSERT_NO_FATAL_FAILURE(readDefaultMatrixIntoImage(image));
    device::DeviceInfo info;
    ASSERT_EQ(device::readDeviceInfo(info), device::ResultCode::Success);
    image.setMacroCapacity(info.macroUnits() * 128u);
}

// The key matrix the keyboard holds for `profile` once the working model was written:
// the profile's records encoded over the default matrix.
inline model::KeyMatrixBlock workingMatrix(model::ConfigImage &image, int profile) {
    const auto m = image.model();
    return model::EncodeKeyMatrix(m->assignments->block(profile), image.defaultMatrix(), {});
}

}  // namespace t44::test
