#pragma once
// What the device layer reports: the presence monitor and the event listener run on
// threads of their own and tell an observer what happened to the keyboard. The observer
// decides how each call reaches the rest of the program; it is called from those threads.
//
// Threading contract of the implementation:
//  - keyboardArrived, profileReadable, keyboardRemoved and playIndicator return only once
//    the report has been acted on;
//  - defaultMatrixUnreadable may block the calling thread (until the user has read the
//    message), never another one;
//  - firstArrival returns once the window has drawn its first frame (or could not show);
//  - lightingChanged returns at once.

namespace t44::device {

class DeviceObserver {
public:
    virtual ~DeviceObserver() = default;

    // Presence monitor, on an arrival, in this order:
    // a keyboard arrived; its firmware version is to be checked.
    virtual void keyboardArrived() = 0;
    // The keyboard's default key matrix could not be read.
    virtual void defaultMatrixUnreadable() = 0;
    // The first arrival while the program was not started hidden: the window opens, before
    // the keyboard's configuration is read, so reading it does not hold up the first frame.
    virtual void firstArrival() = 0;
    // What the program reads on arrival has been read: the keyboard's configuration can be
    // loaded into the working model, and the keyboard shows as connected.
    virtual void profileReadable() = 0;

    // Presence monitor: the keyboard went; it shows as not connected.
    virtual void keyboardRemoved() = 0;

    // Event listener: the lighting was changed on the keyboard.
    virtual void lightingChanged() = 0;
    // Event listener: the play indicator goes on, or off (back to the connection state).
    virtual void playIndicator(bool on) = 0;
};

}  // namespace t44::device
