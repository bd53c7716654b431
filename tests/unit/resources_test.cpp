// Checks the resources linked into Kelvane.exe: what the shell and the window rely on is the order
// of the icon groups, their images, the manifest and the version block.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "common/UniqueHandle.h"
#include "tests/support/TestSupport.h"

namespace {

// The build puts Kelvane.exe in the same folder as the test programs.
std::wstring KelvaneExePath() { return testing_support::BinaryDirectory() + L"\\Kelvane.exe"; }

uint16_t Word(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint16_t>(bytes.at(at) | bytes.at(at + 1) << 8);
}

uint32_t Dword(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint32_t>(Word(bytes, at)) | static_cast<uint32_t>(Word(bytes, at + 2)) << 16;
}

// One image as an icon group lists it: square size and bits per pixel.
struct IconImage {
    int size;
    int bits;
    bool operator<(const IconImage& other) const { return std::tie(size, bits) < std::tie(other.size, other.bits); }
    bool operator==(const IconImage& other) const { return size == other.size && bits == other.bits; }
};

void PrintTo(const IconImage& image, std::ostream* out) { *out << image.size << "px/" << image.bits << "bpp"; }

class Resources : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        module_ = LoadLibraryExW(KelvaneExePath().c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    }

    static void TearDownTestSuite() {
        if (module_ != nullptr) FreeLibrary(module_);
        module_ = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(module_, nullptr) << "cannot load Kelvane.exe beside the test program, error " << GetLastError();
    }

    // The resource's bytes, or nothing when it is missing.
    static std::vector<uint8_t> Read(LPCWSTR type, WORD id) {
        HRSRC found = FindResourceW(module_, MAKEINTRESOURCEW(id), type);
        if (found == nullptr) return {};
        HGLOBAL loaded = LoadResource(module_, found);
        const auto* data = static_cast<const uint8_t*>(LockResource(loaded));
        if (data == nullptr) return {};
        return {data, data + SizeofResource(module_, found)};
    }

    // Integer names in enumeration order; a string name shows up as 0, which no test expects.
    static std::vector<WORD> Names(LPCWSTR type) {
        std::vector<WORD> names;
        EnumResourceNamesW(module_, type, AddName, reinterpret_cast<LONG_PTR>(&names));
        return names;
    }

    static std::vector<LANGID> Languages(LPCWSTR type, WORD id) {
        std::vector<LANGID> languages;
        EnumResourceLanguagesW(module_, type, MAKEINTRESOURCEW(id), AddLanguage,
                               reinterpret_cast<LONG_PTR>(&languages));
        return languages;
    }

    static HMODULE module_;

private:
    static BOOL CALLBACK AddName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) {
        reinterpret_cast<std::vector<WORD>*>(param)->push_back(
            IS_INTRESOURCE(name) ? static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)) : WORD{0});
        return TRUE;
    }

    static BOOL CALLBACK AddLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR param) {
        reinterpret_cast<std::vector<LANGID>*>(param)->push_back(language);
        return TRUE;
    }
};

HMODULE Resources::module_ = nullptr;

TEST_F(Resources, IconGroupsAreOneThenTwentyFour) {
    // The registration's icon index 1 means "the second group in this order".
    EXPECT_EQ(Names(RT_GROUP_ICON), (std::vector<WORD>{1, 24}));
}

// A classic image (16 or 256 colours): BITMAPINFOHEADER, palette, XOR bitmap, then the AND mask with a see-through
// background (the top-left corner among it) around a drawn picture.
void ExpectPalettedImage(const std::vector<uint8_t>& image, int size, int bits) {
    const size_t paletteBytes = 4u << bits;
    const size_t xorStride = (static_cast<size_t>(size) * bits + 31) / 32 * 4;
    const size_t andStride = (static_cast<size_t>(size) + 31) / 32 * 4;
    ASSERT_EQ(image.size(), 40 + paletteBytes + (xorStride + andStride) * size);
    const size_t mask = 40 + paletteBytes + xorStride * size;
    size_t transparent = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) transparent += image[mask + y * andStride + x / 8] >> (7 - x % 8) & 1;
    EXPECT_GT(transparent, 0u);
    EXPECT_LT(transparent, static_cast<size_t>(size) * size);
    EXPECT_EQ(image[mask + (size - 1) * andStride] & 0x80, 0x80) << "top-left pixel transparent";
}

// A 32-bit image: BGRA rows bottom-up, no palette, then the AND mask. Its alpha channel makes the corner see-through
// and the picture opaque (all 0 would draw nothing where the system reads alpha, all 255 a black square), and the
// mask agrees where alpha is 0, for whoever reads the mask alone.
void ExpectAlphaImage(const std::vector<uint8_t>& image, int size) {
    const size_t stride = static_cast<size_t>(size) * 4;
    const size_t andStride = (static_cast<size_t>(size) + 31) / 32 * 4;
    ASSERT_EQ(image.size(), 40 + (stride + andStride) * size);
    size_t clear = 0, opaque = 0, maskDisagrees = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const uint8_t alpha = image[40 + y * stride + x * 4 + 3];
            const bool masked = image[40 + stride * size + y * andStride + x / 8] >> (7 - x % 8) & 1;
            clear += alpha == 0;
            opaque += alpha == 255;
            maskDisagrees += masked != (alpha == 0);
        }
    EXPECT_GT(clear, 0u);
    EXPECT_GT(opaque, 0u);
    EXPECT_EQ(maskDisagrees, 0u);
    EXPECT_EQ(image[40 + (size - 1) * stride + 3], 0) << "top-left pixel transparent";
}

TEST_F(Resources, IconGroupsHoldEverySizeTheShellAsksForWithTransparentBackgrounds) {
    struct Group {
        WORD id;
        std::vector<IconImage> images;  // sorted by size, then bits
    };
    // 16 and 256 colours as before, and 32 bits with alpha at 100% to 200% of the small and large icon and
    // Explorer's 256 pixels.
    const Group groups[] = {
        {1,
         {{16, 4},
          {16, 8},
          {16, 32},
          {20, 32},
          {24, 32},
          {32, 4},
          {32, 8},
          {32, 32},
          {40, 32},
          {48, 4},
          {48, 8},
          {48, 32},
          {64, 32},
          {256, 32}}},
        {24, {{16, 4}, {16, 32}, {20, 32}, {24, 32}, {32, 4}, {32, 32}, {40, 32}, {48, 32}, {64, 32}, {256, 32}}},
    };
    for (const Group& group : groups) {
        SCOPED_TRACE("icon group " + std::to_string(group.id));
        const std::vector<uint8_t> directory = Read(RT_GROUP_ICON, group.id);
        ASSERT_GE(directory.size(), 6u);
        EXPECT_EQ(Word(directory, 2), 1) << "resource type: icon";
        const size_t count = Word(directory, 4);
        ASSERT_EQ(directory.size(), 6 + 14 * count);

        std::vector<IconImage> listed;
        for (size_t i = 0; i < count; ++i) {
            const size_t entry = 6 + 14 * i;
            // A directory lists 256 pixels as 0.
            const int width = directory[entry] ? directory[entry] : 256;
            const int height = directory[entry + 1] ? directory[entry + 1] : 256;
            const int bits = Word(directory, entry + 6);
            const uint32_t bytes = Dword(directory, entry + 8);
            const WORD imageId = Word(directory, entry + 12);
            SCOPED_TRACE("image " + std::to_string(width) + "px/" + std::to_string(bits) + "bpp");
            EXPECT_EQ(width, height);
            EXPECT_EQ(Word(directory, entry + 4), 1) << "planes";
            listed.push_back({width, bits});

            // The image itself must match what the directory says about it.
            const std::vector<uint8_t> image = Read(RT_ICON, imageId);
            ASSERT_EQ(image.size(), bytes);
            ASSERT_GE(image.size(), 40u);
            if (width == 256) {
                // PNG (its signature, then IHDR: width, height, 8 bits per sample, colour type 6: RGBA).
                const std::vector<uint8_t> signature{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
                ASSERT_TRUE(std::equal(signature.begin(), signature.end(), image.begin())) << "not a PNG";
                EXPECT_EQ(std::string(image.begin() + 12, image.begin() + 16), "IHDR");
                auto bigEndian = [&](size_t at) {
                    return static_cast<uint32_t>(image[at] << 24 | image[at + 1] << 16 | image[at + 2] << 8 |
                                                 image[at + 3]);
                };
                EXPECT_EQ(bigEndian(16), 256u);
                EXPECT_EQ(bigEndian(20), 256u);
                EXPECT_EQ(image[24], 8) << "bit depth";
                EXPECT_EQ(image[25], 6) << "colour type RGBA";
            } else {
                EXPECT_EQ(Dword(image, 0), 40u) << "BITMAPINFOHEADER";
                EXPECT_EQ(static_cast<int>(Dword(image, 4)), width);
                EXPECT_EQ(static_cast<int>(Dword(image, 8)), 2 * width) << "height covers XOR and AND bitmaps";
                EXPECT_EQ(Word(image, 14), bits);
                if (bits == 32)
                    ExpectAlphaImage(image, width);
                else
                    ExpectPalettedImage(image, width, bits);
            }

            // And the system must accept it as an icon of its size.
            const UniqueIcon icon(CreateIconFromResourceEx(const_cast<uint8_t*>(image.data()),
                                                           static_cast<DWORD>(image.size()), TRUE, 0x00030000, width,
                                                           width, LR_DEFAULTCOLOR));
            ASSERT_TRUE(icon) << "error " << GetLastError();
            ICONINFO info{};
            ASSERT_TRUE(GetIconInfo(icon.get(), &info)) << "error " << GetLastError();
            const UniqueBitmap colour(info.hbmColor), mask(info.hbmMask);
            BITMAP drawn{};
            ASSERT_TRUE(colour && GetObjectW(colour.get(), sizeof drawn, &drawn));
            EXPECT_EQ(drawn.bmWidth, width);
            EXPECT_EQ(drawn.bmHeight, width);
        }
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, group.images);
    }
}

TEST_F(Resources, ManifestAsksForCommonControlsSixPerMonitorDpiLongPathsAndNoElevation) {
    // Exactly one manifest: a second one (say, a toolchain default in another language) could win.
    ASSERT_EQ(Names(RT_MANIFEST), (std::vector<WORD>{1}));
    EXPECT_EQ(Languages(RT_MANIFEST, 1).size(), 1u);

    const std::vector<uint8_t> bytes = Read(RT_MANIFEST, 1);
    const std::string manifest(bytes.begin(), bytes.end());

    // The version must belong to the Common-Controls identity, not to any other element.
    const size_t name = manifest.find("name=\"Microsoft.Windows.Common-Controls\"");
    ASSERT_NE(name, std::string::npos) << manifest;
    const size_t open = manifest.rfind('<', name), close = manifest.find('>', name);
    ASSERT_NE(open, std::string::npos);
    ASSERT_NE(close, std::string::npos);
    const std::string identity = manifest.substr(open, close - open);
    EXPECT_NE(identity.find("version=\"6.0.0.0\""), std::string::npos) << identity;

    // Windows reads longPathAware only in this namespace.
    for (const char* needle :
         {">true/pm</dpiAware>", ">PerMonitorV2, PerMonitor</dpiAwareness>", "level=\"asInvoker\"",
          "uiAccess=\"false\"",
          "<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true</longPathAware>"})
        EXPECT_NE(manifest.find(needle), std::string::npos) << needle;
}

TEST_F(Resources, VersionInfoNamesKelvane) {
    // The version functions are loaded at run time, so the test program needs no extra import library.
    HMODULE version = LoadLibraryW(L"version.dll");
    ASSERT_NE(version, nullptr);
    using SizeFn = DWORD(WINAPI*)(LPCWSTR, LPDWORD);
    using InfoFn = BOOL(WINAPI*)(LPCWSTR, DWORD, DWORD, LPVOID);
    using QueryFn = BOOL(WINAPI*)(LPCVOID, LPCWSTR, LPVOID*, PUINT);
    const auto getSize =
        reinterpret_cast<SizeFn>(reinterpret_cast<void*>(GetProcAddress(version, "GetFileVersionInfoSizeW")));
    const auto getInfo =
        reinterpret_cast<InfoFn>(reinterpret_cast<void*>(GetProcAddress(version, "GetFileVersionInfoW")));
    const auto query = reinterpret_cast<QueryFn>(reinterpret_cast<void*>(GetProcAddress(version, "VerQueryValueW")));
    ASSERT_TRUE(getSize && getInfo && query);

    const std::wstring path = KelvaneExePath();
    DWORD ignored = 0;
    std::vector<uint8_t> block(getSize(path.c_str(), &ignored));
    ASSERT_FALSE(block.empty());
    ASSERT_TRUE(getInfo(path.c_str(), 0, static_cast<DWORD>(block.size()), block.data()));

    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(query(block.data(), L"\\", &value, &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010001u) << "1.1";
    EXPECT_EQ(fixed->dwFileVersionLS, 0u) << ".0.0";

    // US English strings in the Unicode code page.
    ASSERT_TRUE(query(block.data(), L"\\VarFileInfo\\Translation", &value, &length));
    ASSERT_GE(length, 4u);
    const auto* translation = static_cast<const WORD*>(value);
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 1200);

    const struct {
        const char* key;
        const wchar_t* expected;
    } strings[] = {
        {"ProductName", L"Kelvane"},  {"FileDescription", L"Kelvane"},      {"CompanyName", L"Tavemor"},
        {"InternalName", L"Kelvane"}, {"OriginalFilename", L"Kelvane.exe"},
    };
    for (const auto& entry : strings) {
        SCOPED_TRACE(entry.key);
        std::wstring key = L"\\StringFileInfo\\040904B0\\";
        for (const char* c = entry.key; *c != '\0'; ++c) key += static_cast<wchar_t>(*c);
        value = nullptr;
        length = 0;
        ASSERT_TRUE(query(block.data(), key.c_str(), &value, &length));
        EXPECT_STREQ(static_cast<const wchar_t*>(value), entry.expected);
    }
    FreeLibrary(version);
}

// The PE header's flags, as the loader reads them: large-address-aware (4 GB of address space under 64-bit
// Windows instead of 2 GB) and Terminal Server aware, as Windows' own linker marks a program.
// The PE header fields that say how Windows runs a program.
struct ImageFlags {
    uint16_t characteristics = 0;
    uint16_t subsystem = 0;
    uint16_t dllCharacteristics = 0;
};

void ReadImageFlags(const std::wstring& path, ImageFlags* flags) {
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    ASSERT_TRUE(file) << "cannot read " << path;
    const std::vector<uint8_t> image{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    ASSERT_GE(image.size(), 0x40u);
    ASSERT_EQ(Word(image, 0), 0x5A4D) << "MZ";
    const size_t pe = Dword(image, 0x3C);
    ASSERT_EQ(Dword(image, pe), 0x00004550u) << "PE\\0\\0";
    const size_t coff = pe + 4, optional = coff + 20;
    EXPECT_EQ(Word(image, coff), 0x014C) << "i386";
    ASSERT_EQ(Word(image, optional), 0x010B) << "PE32 optional header";
    flags->characteristics = Word(image, coff + 18);
    flags->subsystem = Word(image, optional + 68);
    flags->dllCharacteristics = Word(image, optional + 70);
}

TEST(ProgramImage, IsLargeAddressAwareAndTerminalServerAware) {
    ImageFlags flags;
    ASSERT_NO_FATAL_FAILURE(ReadImageFlags(KelvaneExePath(), &flags));
    EXPECT_EQ(flags.characteristics & 0x0020, 0x0020)
        << "IMAGE_FILE_LARGE_ADDRESS_AWARE in 0x" << std::hex << flags.characteristics;
    EXPECT_EQ(flags.dllCharacteristics & 0x8000, 0x8000)
        << "IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE in 0x" << std::hex << flags.dllCharacteristics;
}

// The upgrade test's next version and the test build stand in for Kelvane.exe: they must run as it does.
TEST(ProgramImage, TestBuildsCarryTheProgramsFlags) {
    ImageFlags shipped;
    ASSERT_NO_FATAL_FAILURE(ReadImageFlags(KelvaneExePath(), &shipped));
    EXPECT_EQ(shipped.subsystem, 2) << "IMAGE_SUBSYSTEM_WINDOWS_GUI";
    const std::wstring bin = testing_support::BinaryDirectory();
    for (const std::wstring& path : {bin + L"\\..\\package-next\\bin\\Kelvane.exe", bin + L"\\KelvaneProbe.exe"}) {
        SCOPED_TRACE(path);
        ImageFlags flags;
        ASSERT_NO_FATAL_FAILURE(ReadImageFlags(path, &flags));
        EXPECT_EQ(flags.characteristics & 0x0020, 0x0020) << "IMAGE_FILE_LARGE_ADDRESS_AWARE";
        EXPECT_EQ(flags.characteristics, shipped.characteristics);
        EXPECT_EQ(flags.subsystem, shipped.subsystem);
        EXPECT_EQ(flags.dllCharacteristics, shipped.dllCharacteristics);
    }
}

}  // namespace
