#pragma once
// The notification icon's pictures by id: keyboard absent, keyboard present, the play
// symbol (the skin's "icon<id>.png").

namespace t44::shell {

inline constexpr int kIconDisconnected = 128;
inline constexpr int kIconConnected = 141;
inline constexpr int kIconPlaying = 142;

}  // namespace t44::shell
