#pragma once
// The web addresses the main window opens: the default of the link (used when the skin
// file names none, SCREEN/Link) and the maker's social-network pages. Kept in this one
// place so a rebranded build changes them here.

namespace t44::ui {

inline constexpr const char *kDefaultLinkAddress = "https://www.halvex.example/t44-arc/";
inline constexpr const char *kFacebookAddress = "https://www.halvex.example/community/facebook";
inline constexpr const char *kTwitterAddress = "https://www.halvex.example/community/twitter";
// The link address is kept to this many characters.
inline constexpr size_t kLinkAddressMax = 260;

}  // namespace t44::ui
