#include "document/FileText.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "common/Utf8.h"

namespace text {
namespace {

int CheckedLength(size_t size) {
    if (size > static_cast<size_t>(std::numeric_limits<int>::max())) throw std::bad_alloc();
    return static_cast<int>(size);
}

constexpr wchar_t kReplacement = 0xFFFD;

bool StartsWith(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

// Where the run of ASCII bytes that starts at start ends: four bytes at a time, as most text is ASCII.
size_t AsciiRunEnd(const unsigned char* in, size_t start, size_t size) {
    size_t i = start;
    for (uint32_t word = 0; size - i >= 4; i += 4) {
        std::memcpy(&word, in + i, 4);
        if (word & 0x80808080u) break;
    }
    while (i < size && in[i] < 0x80) ++i;
    return i;
}

constexpr size_t kAll = static_cast<size_t>(-1);

// UTF-8 by maximal subparts (Unicode 3.9, "U+FFFD Substitution of Maximal Subparts"): a lead byte followed by
// fewer bytes of its allowed ranges than it needs gives one U+FFFD for what it has, and the byte that broke the
// sequence starts the next one, so that no valid character after a bad sequence is lost. Decodes from at until
// at least wanted code units are out or the bytes end; answers where it stopped, always between sequences. With
// Write false it only counts.
template <bool Write>
size_t DecodeUtf8(const unsigned char* in, size_t at, size_t size, wchar_t* out, size_t& units, size_t wanted) {
    size_t i = at;
    while (i < size && units < wanted) {
        const unsigned char lead = in[i];
        if (lead < 0x80) {
            size_t end = AsciiRunEnd(in, i, size);
            if (wanted != kAll) end = std::min(end, i + (wanted - units));
            if constexpr (Write)
                for (size_t k = i; k < end; ++k) out[units + k - i] = static_cast<wchar_t>(in[k]);
            units += end - i;
            i = end;
            continue;
        }
        size_t need = 0;
        uint32_t code = 0;
        unsigned char low = 0x80, high = 0xBF;  // the second byte's range
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2;
            code = lead & 0x0F;
            if (lead == 0xE0) low = 0xA0;   // overlong below
            if (lead == 0xED) high = 0x9F;  // surrogates above
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3;
            code = lead & 0x07;
            if (lead == 0xF0) low = 0x90;   // overlong below
            if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF above
        }
        size_t j = i + 1;
        bool whole = need > 0;
        for (size_t k = 0; k < need; ++k, ++j) {
            if (j >= size || (k == 0 ? in[j] < low || in[j] > high : (in[j] & 0xC0) != 0x80)) {
                whole = false;
                break;
            }
            code = (code << 6) | (in[j] & 0x3F);
        }
        if (!whole) {
            if constexpr (Write) out[units] = kReplacement;
            ++units;
        } else if (code >= 0x10000) {
            if constexpr (Write) {
                out[units] = static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
                out[units + 1] = static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
            }
            units += 2;
        } else {
            if constexpr (Write) out[units] = static_cast<wchar_t>(code);
            ++units;
        }
        i = j;
    }
    return i;
}

// UTF-16 code units from bytes in either order; a surrogate without its partner and an odd last byte become
// U+FFFD, so that the text box is never given half a character.
void DecodeUtf16(const unsigned char* in, size_t size, bool bigEndian, wchar_t* out) {
    const size_t units = size / 2;
    if (bigEndian) {
        for (size_t i = 0; i < units; ++i) out[i] = static_cast<wchar_t>((in[2 * i] << 8) | in[2 * i + 1]);
    } else {
        std::memcpy(out, in, units * 2);
    }
    for (size_t i = 0; i < units; ++i) {
        if (IS_HIGH_SURROGATE(out[i]) && i + 1 < units && IS_LOW_SURROGATE(out[i + 1]))
            ++i;
        else if (IS_HIGH_SURROGATE(out[i]) || IS_LOW_SURROGATE(out[i]))
            out[i] = kReplacement;
    }
    if (size % 2 != 0) out[units] = kReplacement;
}

// UTF-32 from bytes in either order, four to a unit, from at until at least wanted code units are out or the
// bytes end; answers where it stopped. A unit above U+10FFFF or a surrogate becomes U+FFFD, one beyond the BMP a
// surrogate pair. With Write false it only counts.
template <bool Write>
size_t DecodeUtf32(const unsigned char* in, size_t at, size_t size, bool bigEndian, wchar_t* out, size_t& units,
                   size_t wanted) {
    size_t i = at;
    for (; size - i >= 4 && units < wanted; i += 4) {
        const uint32_t code =
            bigEndian ? (uint32_t{in[i]} << 24) | (uint32_t{in[i + 1]} << 16) | (uint32_t{in[i + 2]} << 8) | in[i + 3]
                      : (uint32_t{in[i + 3]} << 24) | (uint32_t{in[i + 2]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i];
        if (code >= 0x10000 && code <= 0x10FFFF) {
            if constexpr (Write) {
                out[units] = static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
                out[units + 1] = static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
            }
            units += 2;
            continue;
        }
        if constexpr (Write)
            out[units] =
                code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) ? kReplacement : static_cast<wchar_t>(code);
        ++units;
    }
    // A last unit cut short (only a chosen UTF-32 has one: the decision takes whole units alone) is one U+FFFD, as
    // UTF-16's odd last byte is.
    if (i < size && size - i < 4 && units < wanted) {
        if constexpr (Write) out[units] = kReplacement;
        ++units;
        i = size;
    }
    return i;
}

// A NUL byte in the high half of at least one code unit in this many: see LooksLikeUtf16.
constexpr size_t kUnitsPerHighNul = 64;
// And never fewer than this many, so that a single stray NUL never decides it, whatever the file's size.
constexpr size_t kFewestHighNuls = 2;
// NULs in low halves (U+3000, U+4E00, U+AC00: characters whose low byte is 0) at most one for this many in high
// halves: stray NULs fall at either parity alike.
constexpr size_t kHighNulsPerLowNul = 4;

// UTF-16 without a BOM, only where no text in the ANSI code page or in UTF-8 could look the same: neither holds
// NUL bytes, while UTF-16 has one in the high half of every unit of Latin text, and of every space, digit,
// punctuation mark and line end in any other script. So: an even length of at least two code units, no code
// unit 0000 (a NUL character, or a run of NUL bytes, as in binary files), and either
// - a high half of 0 in more than half of the code units, whatever the others hold; or
// - NUL bytes in the high half of at least one code unit in 64 (and of two at least), in low halves of at most
//   a quarter as many, and every surrogate paired: text mostly in another script. The figures are measured
//   (docs/behaviour.md): the scripts' texts have one in 15 or more and few characters whose low byte is 0, while
//   a stray NUL in an ANSI or UTF-8 text is a single one, at either parity.
bool LooksLikeUtf16(std::string_view bytes, bool bigEndian) {
    if (bytes.size() < 4 || bytes.size() % 2 != 0) return false;
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t lowAt = bigEndian ? 1 : 0, units = bytes.size() / 2;
    size_t zeroHigh = 0, zeroLow = 0;
    bool paired = true, highSurrogate = false;
    for (size_t i = 0; i < units; ++i) {
        const unsigned char low = in[2 * i + lowAt], high = in[2 * i + 1 - lowAt];
        if (low == 0 && high == 0) return false;
        zeroHigh += high == 0;
        zeroLow += low == 0;
        const bool lowSurrogate = high >= 0xDC && high <= 0xDF;
        if (highSurrogate != lowSurrogate) paired = false;
        highSurrogate = high >= 0xD8 && high <= 0xDB;
    }
    if (zeroHigh * 2 > units) return true;
    return paired && !highSurrogate && zeroHigh >= kFewestHighNuls && zeroHigh * kUnitsPerHighNul >= units &&
           zeroLow * kHighNulsPerLowNul <= zeroHigh;
}

bool SingleByte(unsigned codePage) {
    CPINFO info{};
    return GetCPInfo(codePage, &info) && info.MaxCharSize == 1;
}

// The byte order mark that a chosen encoding's text starts after, when the bytes begin with it; a code page has none.
size_t ChosenBom(std::string_view all, FileText::Encoding encoding) {
    using Encoding = FileText::Encoding;
    std::string_view bom;
    switch (encoding) {
        case Encoding::Ansi: break;
        case Encoding::Utf8: bom = "\xEF\xBB\xBF"; break;
        case Encoding::Utf16Le: bom = "\xFF\xFE"; break;
        case Encoding::Utf16Be: bom = "\xFE\xFF"; break;
        case Encoding::Utf32Le: bom = std::string_view("\xFF\xFE\0\0", 4); break;
        case Encoding::Utf32Be: bom = std::string_view("\0\0\xFE\xFF", 4); break;
    }
    return !bom.empty() && StartsWith(all, bom) ? bom.size() : 0;
}

// The encoding a document's bytes are read in, decided once from the bytes alone, and where its text starts.
struct Decision {
    FileText::Encoding encoding = FileText::Encoding::Ansi;
    size_t bom = 0;
    std::optional<size_t> utf8Units;  // UTF-8 only: the text's length when it is well-formed
};

// The encoding of all, with scan the UTF-8 check made as its bytes were read (from start + from on), if any.
Decision DecideEncoding(std::string_view all, std::optional<Utf8Scan>& scan, const char* start, size_t from) {
    using Encoding = FileText::Encoding;
    // The UTF-8 check of the bytes from at on, and whether any of them is NUL: the scan's where it was made over
    // these very bytes from there, otherwise made now.
    const auto checked = [&](size_t at) {
        if (!scan || start != all.data() || from != at) scan.emplace(all.data() + at);
        return scan->Finish(all.size() - at);
    };
    // FF FE 00 00 is also UTF-16LE's BOM and a NUL character: UTF-32 only when whole units follow it.
    if (all.size() % 4 == 0 &&
        (StartsWith(all, std::string_view("\xFF\xFE\0\0", 4)) || StartsWith(all, std::string_view("\0\0\xFE\xFF", 4))))
        return {all[0] == '\xFF' ? Encoding::Utf32Le : Encoding::Utf32Be, 4, std::nullopt};
    if (StartsWith(all, "\xEF\xBB\xBF")) return {Encoding::Utf8, 3, checked(3).units};
    if (StartsWith(all, "\xFF\xFE")) return {Encoding::Utf16Le, 2, std::nullopt};
    if (StartsWith(all, "\xFE\xFF")) return {Encoding::Utf16Be, 2, std::nullopt};
    // Ordinary text, which has no NUL, is told from UTF-16 in the same pass as the UTF-8 check.
    const Utf8Scan::Result whole = checked(0);
    if (whole.nul) {
        if (LooksLikeUtf16(all, false)) return {Encoding::Utf16Le, 0, std::nullopt};
        if (LooksLikeUtf16(all, true)) return {Encoding::Utf16Be, 0, std::nullopt};
    }
    // Valid UTF-8 with fewer code units than bytes holds a byte of 0x80 or above: ASCII alone stays ANSI, where
    // it is the same text.
    if (whole.units && *whole.units != all.size()) return {Encoding::Utf8, 0, whole.units};
    return {};
}

}  // namespace

void EncodingScan::Advance(std::string_view soFar) {
    if (!scan_) {
        // Where the check starts is known from the first three bytes; a shorter file is checked once it is whole.
        if (soFar.size() < 3) return;
        start_ = soFar.data();
        from_ = StartsWith(soFar, "\xEF\xBB\xBF") ? 3 : 0;
        scan_.emplace(start_ + from_);
    }
    if (soFar.data() == start_) scan_->Advance(soFar.size() - from_);
}

FileText::FileText(files::Bytes bytes, EncodingScan scanned) : bytes_(std::move(bytes)) {
    const std::string_view all = bytes_.View();
    const Decision decided = DecideEncoding(all, scanned.scan_, scanned.start_, scanned.from_);
    encoding_ = decided.encoding;
    at_ = decided.bom;
    why_ = at_ > 0 ? Reason::Bom : Reason::NoBom;
    wellFormed_ = encoding_ != Encoding::Utf8 || decided.utf8Units.has_value();
    CountLength(decided.utf8Units);
}

FileText::FileText(files::Bytes bytes, Choice chosen)
    : bytes_(std::move(bytes)), encoding_(chosen.encoding), why_(Reason::Chosen) {
    if (encoding_ == Encoding::Ansi && chosen.codePage != 0) {
        if (!IsValidCodePage(chosen.codePage))
            throw files::FileError(ERROR_INVALID_PARAMETER,
                                   L"The system has no code page " + std::to_wstring(chosen.codePage) + L".");
        codePage_ = chosen.codePage;
    }
    at_ = ChosenBom(bytes_.View(), encoding_);
    // Only the decision's own check lets the system decode UTF-8 in one pass; here every byte goes through the
    // decoder by maximal subparts.
    wellFormed_ = false;
    CountLength(std::nullopt);
}

unsigned FileText::CodePage() const {
    if (encoding_ != Encoding::Ansi) return 0;
    return codePage_ != CP_ACP ? codePage_ : GetACP();
}

FileText::LineEnds FileText::LineEndsSoFar() const {
    unsigned seen = lineEnds_;
    if (pendingCr_ && Complete()) seen |= kSawCr;
    switch (seen) {
        case 0: return LineEnds::None;
        case kSawCrLf: return LineEnds::CrLf;
        case kSawLf: return LineEnds::Lf;
        case kSawCr: return LineEnds::Cr;
        default: return LineEnds::Mixed;
    }
}

// A step's characters, told as they pass: a CR at a step's end waits for the next step's first character.
void FileText::CountLineEnds(const wchar_t* from, const wchar_t* to) {
    unsigned seen = lineEnds_;
    bool cr = pendingCr_;
    for (; from < to; ++from) {
        const wchar_t c = *from;
        if (c > L'\r') {
            if (cr) seen |= kSawCr;
            cr = false;
        } else if (c == L'\n') {
            seen |= cr ? kSawCrLf : kSawLf;
            cr = false;
        } else {
            if (cr) seen |= kSawCr;
            cr = c == L'\r';
        }
    }
    lineEnds_ = seen;
    pendingCr_ = cr;
}

void FileText::CountLength(std::optional<size_t> utf8Units) {
    const std::string_view all = bytes_.View();
    const auto* in = reinterpret_cast<const unsigned char*>(all.data());
    size_t units = 0;
    switch (encoding_) {
        case Encoding::Ansi:
            units = all.size();
            if (!SingleByte(codePage_) && !all.empty()) {
                const int made = MultiByteToWideChar(codePage_, 0, all.data(), CheckedLength(all.size()), nullptr, 0);
                if (made <= 0) throw std::bad_alloc();
                units = static_cast<size_t>(made);
            }
            break;
        case Encoding::Utf8:
            if (wellFormed_)
                units = *utf8Units;
            else
                DecodeUtf8<false>(in, at_, all.size(), nullptr, units, kAll);
            break;
        case Encoding::Utf16Le:
        case Encoding::Utf16Be: units = (all.size() - at_) / 2 + (all.size() - at_) % 2; break;
        case Encoding::Utf32Le:
        case Encoding::Utf32Be:
            DecodeUtf32<false>(in, at_, all.size(), encoding_ == Encoding::Utf32Be, nullptr, units, kAll);
            break;
    }
    if (units > static_cast<size_t>(std::numeric_limits<int>::max()) || units > text_.max_size())
        throw std::bad_alloc();
    length_ = units;
}

std::wstring_view FileText::Decode(size_t units) {
    // The whole text's room, taken with the first step.
    if (text_.size() < length_) text_.resize(length_);
    return Step(units);
}

std::wstring FileText::Next(size_t units) {
    if (Complete()) {
        bytes_ = {};
        return {};
    }
    // A code page of two-byte characters goes at once, as in Decode. Otherwise a step gives at most one code unit
    // more than it is asked for (the second half of a pair), and never more than remains.
    const bool atOnce = encoding_ == Encoding::Ansi && !SingleByte(codePage_);
    const size_t wanted = atOnce ? kAll : std::max<size_t>(units, 1);
    const size_t left = length_ - handedOver_;
    text_.assign(atOnce ? left : std::min(left, wanted + 1), L'\0');
    units_ = 0;
    Step(wanted);
    text_.resize(units_);
    handedOver_ += units_;
    units_ = 0;
    // Every step starts at at_ and reads on from there, never back: what lies before it is done with.
    if (Complete())
        bytes_ = {};
    else
        bytes_.GiveBackBefore(at_);
    return std::move(text_);
}

std::wstring_view FileText::Step(size_t units) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes_.Data());
    const size_t size = bytes_.Size();
    if (Complete() || units_ >= units) return {text_.data(), units_};
    const size_t before = units_;
    switch (encoding_) {
        case Encoding::Ansi: {
            // A code page of two-byte characters goes at once: its pieces could not be told apart safely.
            const size_t end = units == kAll || !SingleByte(codePage_) ? size : std::min(size, at_ + (units - units_));
            const int made = MultiByteToWideChar(codePage_, 0, bytes_.Data() + at_, CheckedLength(end - at_),
                                                 text_.data() + units_, CheckedLength(text_.size() - units_));
            if (made <= 0) throw std::bad_alloc();
            units_ += static_cast<size_t>(made);
            at_ = end;
            break;
        }
        case Encoding::Utf8:
            if (units == kAll && wellFormed_ && units_ < text_.size()) {
                // The well-formed rest in one pass of the system's, to the length counted; it has the last word
                // on validity, and anything it refuses is decoded here.
                const int wanted = CheckedLength(text_.size() - units_);
                if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes_.Data() + at_, CheckedLength(size - at_),
                                        text_.data() + units_, wanted) == wanted) {
                    units_ = text_.size();
                    at_ = size;
                    break;
                }
                if (GetLastError() != ERROR_NO_UNICODE_TRANSLATION) throw std::bad_alloc();
            }
            at_ = DecodeUtf8<true>(in, at_, size, text_.data(), units_, units);
            break;
        case Encoding::Utf16Le:
        case Encoding::Utf16Be: {
            size_t end = units == kAll ? size : std::min(size, at_ + 2 * (units - units_));
            // Never between the two halves of a pair (one step on is enough: a low surrogate starts none).
            const auto unitAt = [&](size_t at) {
                return encoding_ == Encoding::Utf16Le ? static_cast<wchar_t>(in[at] | (in[at + 1] << 8))
                                                      : static_cast<wchar_t>((in[at] << 8) | in[at + 1]);
            };
            if (end + 2 <= size && end >= at_ + 2 && IS_HIGH_SURROGATE(unitAt(end - 2)) &&
                IS_LOW_SURROGATE(unitAt(end)))
                end += 2;
            DecodeUtf16(in + at_, end - at_, encoding_ == Encoding::Utf16Be, text_.data() + units_);
            units_ += (end - at_) / 2 + (end - at_) % 2;
            at_ = end;
            break;
        }
        case Encoding::Utf32Le:
        case Encoding::Utf32Be:
            at_ = DecodeUtf32<true>(in, at_, size, encoding_ == Encoding::Utf32Be, text_.data(), units_, units);
            break;
    }
    CountLineEnds(text_.data() + before, text_.data() + units_);
    return {text_.data(), units_};
}

std::wstring FileText::TakeWhole() {
    Decode(kAll);
    bytes_ = {};
    at_ = 0;
    text_.resize(units_);
    units_ = 0;
    return std::move(text_);
}

std::wstring FromFileBytes(std::string_view bytes) { return FileText(bytes).TakeWhole(); }

}  // namespace text
