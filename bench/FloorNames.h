#pragma once
// Names the bench and its floor window share.
namespace bench {
inline constexpr wchar_t kFloorClass[] = L"KelvaneBenchFloor";
inline constexpr wchar_t kFloorMark[] = L"KelvaneBenchFloorWindow";
}  // namespace bench
