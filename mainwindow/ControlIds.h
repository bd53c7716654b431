#pragma once
// Control identifiers of the main window; the end-to-end tests find the controls by them.
namespace controls {
inline constexpr int kTxtDemo = 101;
inline constexpr int kLblCurrent = 102;
inline constexpr int kLblInfo = 103;
inline constexpr int kStatusBar = 104;
}  // namespace controls
