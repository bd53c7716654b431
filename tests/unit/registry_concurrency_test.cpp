// Reads and listings while another thread keeps changing the same key, against the real registry: a read
// answers one of the stored values whole, never a truncated one or one padded to another's size.
#include "tests/unit/registry_support.h"

#include "common/UniqueHandle.h"

#include <atomic>
#include <set>
#include <thread>

namespace regtest {
namespace {

using B = std::vector<uint8_t>;

struct Stored {
    DWORD type;
    B data;
    Variant read;  // what a read of it answers
};

struct ChangingCase {
    const char* label;
    Stored a;
    Stored b;
};

void PrintTo(const ChangingCase& c, std::ostream* os) { *os << c.label; }

Stored Sz(size_t length, char fill) {
    B data(length, static_cast<uint8_t>(fill));
    data.push_back(0);
    return {REG_SZ, data, Variant(std::wstring(length, static_cast<wchar_t>(fill)))};
}

Stored Binary(size_t length, uint8_t fill) {
    B data(length, fill);
    return {REG_BINARY, data, Variant(data)};
}

// Rewrites one value, alternating between two contents, until told to stop.
class Rewriter {
public:
    Rewriter(const std::wstring& path, const Stored& a, const Stored& b) {
        RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, key_.put(), nullptr);
        thread_ = std::thread([this, a, b] {
            const BYTE none = 0;
            LARGE_INTEGER frequency;
            QueryPerformanceFrequency(&frequency);
            for (int n = 0; !stop_; ++n) {
                const Stored& s = n % 2 ? b : a;
                const BYTE* data = s.data.empty() ? &none : s.data.data();
                if (RegSetValueExA(key_.get(), "v", 0, s.type, data, static_cast<DWORD>(s.data.size())) == 0)
                    ++writes_;
                else
                    ++failures_;
                // Held from 0 to 0.7 ms, so that some reads fall between two rewrites and others across one; every
                // 32nd pair 5 ms, so that even on a busy machine a read of the larger one fits between two.
                LARGE_INTEGER now, until;
                QueryPerformanceCounter(&until);
                const LONGLONG tenthsOfMs = (n / 2) % 32 == 31 ? 50 : (n / 2) % 8;
                until.QuadPart += frequency.QuadPart * tenthsOfMs / 10000;
                do QueryPerformanceCounter(&now);
                while (now.QuadPart < until.QuadPart && !stop_);
            }
        });
    }
    ~Rewriter() { Stop(); }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        key_.reset();
    }
    int Writes() const { return writes_; }
    int Failures() const { return failures_; }

private:
    UniqueRegKey key_;
    std::atomic<bool> stop_{false};
    std::atomic<int> writes_{0};
    std::atomic<int> failures_{0};
    std::thread thread_;
};

class RegistryChangingValue : public ScratchKey, public ::testing::WithParamInterface<ChangingCase> {};

TEST_P(RegistryChangingValue, EveryReadAnswersOneValueWhole) {
    const ChangingCase& c = GetParam();
    RawSet(HKEY_CURRENT_USER, Path(), L"v", c.a.type, c.a.data);
    cRegistry reg = At(L"", L"v");
    reg.Default(Variant(L"missing"));

    int sawA = 0, sawB = 0, other = 0;
    Rewriter rewriter(Path(), c.a, c.b);
    // At least 3000 reads, and on until both contents were met (the limit only a fault reaches).
    constexpr int kReads = 3000, kMostReads = 50000;
    for (int i = 0; i < kReads || ((sawA == 0 || sawB == 0) && i < kMostReads); ++i) {
        const Variant value = reg.Value();
        if (value == c.a.read && reg.ValueType() == static_cast<int32_t>(c.a.type))
            ++sawA;
        else if (value == c.b.read && reg.ValueType() == static_cast<int32_t>(c.b.type))
            ++sawB;
        else if (++other <= 3)
            ADD_FAILURE() << "read " << i << " answered neither value whole (kind " << value.VarType() << ", type "
                          << reg.ValueType() << ")";
    }
    rewriter.Stop();
    EXPECT_EQ(other, 0);
    EXPECT_EQ(rewriter.Failures(), 0);
    // Both contents were met, so the reads did overlap the rewrites.
    EXPECT_GT(sawA, 0);
    EXPECT_GT(sawB, 0);
    std::printf("  %d reads of the first, %d of the second, over %d rewrites\n", sawA, sawB, rewriter.Writes());
}

const ChangingCase kChangingCases[] = {
    {"sz_2_and_300", Sz(2, 's'), Sz(300, 'L')},
    {"sz_0_and_5000", Sz(0, 's'), Sz(5000, 'L')},
    {"sz_40_and_70000", Sz(40, 's'), Sz(70000, 'L')},
    {"binary_1_and_4096", Binary(1, 0x11), Binary(4096, 0xEE)},
    {"binary_0_and_300", Binary(0, 0x11), Binary(300, 0xEE)},
    {"sz_3_and_binary_2000", Sz(3, 's'), Binary(2000, 0xEE)},
};

INSTANTIATE_TEST_SUITE_P(Registry, RegistryChangingValue, ::testing::ValuesIn(kChangingCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

using RegistryChangingKey = ScratchKey;

// Another thread adds values whose names are each longer than any before, and which the registry may list ahead of
// the names that stay: a listing still holds every name that stays, and every name it holds is whole.
TEST_F(RegistryChangingKey, ListingKeepsEveryNameWhileLongerNamesArrive) {
    std::set<std::wstring> stays;
    for (int i = 10; i < 30; ++i) {
        const std::wstring name = L"m" + std::to_wstring(i);
        RawSet(HKEY_CURRENT_USER, Path(), name, REG_DWORD, {0, 0, 0, 0});
        stays.insert(name);
    }
    constexpr int kArrivals = 300;
    std::atomic<int> listings{0};
    std::atomic<LONGLONG> lastListing{0};  // how long the last listing took, in counter ticks
    std::atomic<int> failures{0};
    std::atomic<bool> stop{false};
    std::thread adder([&] {
        UniqueRegKey key;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, Path().c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(),
                            nullptr) != 0) {
            ++failures;
            return;
        }
        const DWORD zero = 0;
        for (int k = 1; k <= kArrivals && !stop; ++k) {
            // One arrival during each listing, at a different point within it each time.
            const int seen = listings;
            while (listings == seen && !stop) Sleep(0);
            LARGE_INTEGER now, until;
            QueryPerformanceCounter(&until);
            until.QuadPart += lastListing * ((k * 7) % 10) / 10;
            do QueryPerformanceCounter(&now);
            while (now.QuadPart < until.QuadPart);
            std::string name(static_cast<size_t>(k) + 1, 'x');
            name[0] = 'a';
            if (RegSetValueExA(key.get(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), 4) != 0)
                ++failures;
        }
    });

    int incomplete = 0, broken = 0;
    for (int i = 0; i < kArrivals + 1; ++i) {
        cRegistry reg = At();
        RegistryNameList names;
        int32_t count = 0;
        LARGE_INTEGER begin, end;
        QueryPerformanceCounter(&begin);
        reg.EnumerateValues(names, count);
        QueryPerformanceCounter(&end);
        lastListing = end.QuadPart - begin.QuadPart;
        ++listings;
        std::set<std::wstring> missing = stays;
        for (const std::wstring& name : names) {
            missing.erase(name);
            const bool arrival = name.size() >= 2 && name[0] == L'a' && name.find_first_not_of(L'x', 1) == name.npos;
            if (!stays.count(name) && !arrival) ++broken;
        }
        if (!missing.empty()) ++incomplete;
        EXPECT_EQ(count, names.Count());
    }
    stop = true;
    adder.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(incomplete, 0) << "listings that lost a name that stays";
    EXPECT_EQ(broken, 0) << "names listed that were never stored";
}

}  // namespace
}  // namespace regtest
