#pragma once
// How a document's bytes become its text: the encoding decided once from the bytes, and the text decoded in steps.
#include <optional>
#include <string>
#include <string_view>

#include "common/Utf8.h"
#include "document/FileLayer.h"

namespace text {

// The part of the encoding's decision that reads every byte (the UTF-8 check, and whether any byte is NUL), made
// while the file is read: given each time all the bytes read so far, in the one place they are read into.
class EncodingScan {
public:
    void Advance(std::string_view soFar);

private:
    friend class FileText;
    const char* start_ = nullptr;
    size_t from_ = 0;  // after a UTF-8 BOM, 3
    std::optional<Utf8Scan> scan_;
};

// A document file's text, decided once from its bytes: after a UTF-8 BOM (EF BB BF) UTF-8, after FF FE UTF-16LE,
// after FE FF UTF-16BE, after FF FE 00 00 UTF-32LE and after 00 00 FE FF UTF-32BE when a whole number of four-byte
// units follows (otherwise FF FE is UTF-16LE's BOM). Without a BOM: UTF-16LE when the length is even, no code unit
// is 0000, and either more than half of the code units have a high byte of 0, or NUL bytes stand in the high half of
// at least one code unit in 64 (two at least) and in low halves of at most a quarter as many, with every surrogate
// paired (UTF-16BE the mirror), patterns that text in the ANSI code page or UTF-8 never shows; else UTF-8 when the
// bytes are valid UTF-8 and hold a byte of 0x80 or above; otherwise the ANSI code page, byte for byte. The BOM is not
// part of the text. In UTF-8 each maximal subpart of an ill-formed sequence (Unicode 3.9, as the WHATWG Encoding
// Standard) becomes one U+FFFD; in UTF-16 a lone surrogate and an odd last byte do; in UTF-32 a unit above U+10FFFF
// or a surrogate does. NULs stay.
//
// Decoded in steps, so that a beginning can be shown before the rest is decoded: the whole text's length is
// counted at once (a text longer than a string holds fails here, before anything is shown), and each step
// continues where the last ended, at a whole character. Decode keeps all it decoded, in the whole text's room;
// Next hands each piece over and keeps none, and gives back the pages of the bytes it has passed, so that a display
// holds the bytes not yet shown and one piece at a time. A file is read one way or the other, not both.
class FileText {
public:
    explicit FileText(std::string_view bytes) : FileText(files::Bytes::Of(bytes)) {}
    // The bytes as read, with the scan made over them as they came (or none): the decision is the same either way.
    explicit FileText(files::Bytes bytes, EncodingScan scanned = {});

    enum class Encoding { Ansi, Utf8, Utf16Le, Utf16Be, Utf32Le, Utf32Be };
    // An encoding the user chose in place of the decision: Ansi with a code page of the system's (0: the ANSI code
    // page).
    struct Choice {
        Encoding encoding = Encoding::Ansi;
        unsigned codePage = 0;
    };
    // The same bytes in the chosen encoding, by the same rules: a BOM of that encoding at the start is not part of
    // the text; a chosen UTF-8 is decoded by maximal subparts throughout, a chosen UTF-32's last unit cut short
    // becomes U+FFFD, and a code page is the system's (MultiByteToWideChar). A code page the system does not have
    // is a files::FileError.
    FileText(files::Bytes bytes, Choice chosen);
    FileText(FileText&&) noexcept = default;
    FileText& operator=(FileText&&) noexcept = default;

    // Decodes until at least units code units are decoded, or all; answers what is decoded so far.
    std::wstring_view Decode(size_t units);
    bool Complete() const { return at_ >= bytes_.Size(); }
    // The whole text; the bytes are released.
    std::wstring TakeWhole();
    // The next piece of the text: at least units code units (at least one), or the rest when less remains; empty
    // once all is decoded, and then the bytes are released.
    std::wstring Next(size_t units);
    // Code units in the whole text.
    size_t Length() const { return length_; }

    Encoding Kind() const { return encoding_; }
    // The code page of an Ansi text (the ANSI code page's number when decided), or 0.
    unsigned CodePage() const;
    // Why the text has its encoding: its BOM, the bytes alone, or the user's choice.
    enum class Reason { Bom, NoBom, Chosen };
    Reason Why() const { return why_; }
    // The line ends met in what is decoded so far: CR LF, a lone LF and a lone CR each count; a CR at the very end
    // is told once all is decoded.
    enum class LineEnds { None, CrLf, Lf, Cr, Mixed };
    LineEnds LineEndsSoFar() const;

private:
    static constexpr unsigned kSawCrLf = 1, kSawLf = 2, kSawCr = 4;
    void CountLength(std::optional<size_t> utf8Units);
    void CountLineEnds(const wchar_t* from, const wchar_t* to);
    size_t Boundary(size_t wanted) const;
    std::wstring_view Step(size_t units);

    files::Bytes bytes_;
    size_t at_ = 0;  // bytes decoded so far, the BOM included
    Encoding encoding_ = Encoding::Ansi;
    unsigned codePage_ = 0;  // Ansi only: the code page MultiByteToWideChar is given (0: CP_ACP)
    Reason why_ = Reason::NoBom;
    unsigned lineEnds_ = 0;   // kSaw… bits
    bool pendingCr_ = false;  // the last character decoded is a CR
    bool wellFormed_ = true;  // UTF-8 only: the system may convert it
    size_t length_ = 0;       // code units in the whole text
    size_t handedOver_ = 0;   // of them, by Next
    std::wstring text_;       // what Decode decoded (the whole text's room), or Next's piece being decoded
    size_t units_ = 0;        // of it decoded
};

// The whole text of a file's bytes, as FileText decodes it.
std::wstring FromFileBytes(std::string_view bytes);

}  // namespace text
