// The same-user check that stands between a later launch and ending a hung copy: a process runs as a user when
// the user SID of its token is that user's. Wine runs every process as one user, so the check is shown on a real
// process of this user against SIDs of other users (built with CreateWellKnownSid, and this user's own with
// another relative identifier, as a second account of the same machine has).
#include <windows.h>

#include <sddl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Process.h"
#include "common/UniqueHandle.h"
#include "instance/SingleInstance.h"

namespace {

// This process's token user, read here as the system gives it.
std::vector<BYTE> OwnTokenUser() {
    UniqueKernelHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return {};
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user(size);
    if (size == 0 || !GetTokenInformation(token.get(), TokenUser, user.data(), size, &size)) return {};
    return user;
}

std::vector<BYTE> WellKnown(WELL_KNOWN_SID_TYPE type) {
    std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
    DWORD size = static_cast<DWORD>(sid.size());
    if (!CreateWellKnownSid(type, nullptr, sid.data(), &size)) return {};
    sid.resize(size);
    return sid;
}

// The same SID but for its last relative identifier, one higher: another account of the same domain.
std::vector<BYTE> NeighbourOf(PSID sid) {
    std::vector<BYTE> copy(GetLengthSid(sid));
    if (!CopySid(static_cast<DWORD>(copy.size()), copy.data(), sid)) return {};
    const UCHAR count = *GetSidSubAuthorityCount(copy.data());
    if (count == 0) return {};
    ++*GetSidSubAuthority(copy.data(), count - 1u);
    return copy;
}

// A process of this user that never runs: a suspended copy of this test program, ended when the test is done.
class OtherProcess {
public:
    OtherProcess() {
        const std::wstring exe = process::ExecutablePath();
        std::wstring commandLine = L"\"" + exe + L"\" --gtest_list_tests";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        if (CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                           &startup, &info)) {
            process_.reset(info.hProcess);
            thread_.reset(info.hThread);
        }
    }
    ~OtherProcess() {
        if (process_) {
            TerminateProcess(process_.get(), 0);
            WaitForSingleObject(process_.get(), 10000);
        }
    }
    OtherProcess(const OtherProcess&) = delete;
    OtherProcess& operator=(const OtherProcess&) = delete;
    HANDLE Get() const { return process_.get(); }

private:
    UniqueKernelHandle process_, thread_;
};

TEST(SameUser, AProcessRunsAsTheUserOfItsTokenAndAsNoOther) {
    const std::vector<BYTE> own = OwnTokenUser();
    ASSERT_FALSE(own.empty());
    const PSID ownSid = reinterpret_cast<const TOKEN_USER*>(own.data())->User.Sid;
    OtherProcess other;
    ASSERT_NE(other.Get(), nullptr) << "no process to ask: " << GetLastError();
    // Opened as the hung copy is, with the least that reads its token.
    UniqueKernelHandle limited(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, GetProcessId(other.Get())));
    ASSERT_TRUE(limited);

    EXPECT_TRUE(mMain::RunsAs(limited.get(), ownSid)) << "the same user is refused";
    const struct {
        const char* name;
        std::vector<BYTE> sid;
    } others[] = {
        {"S-1-5-18 (Local System)", WellKnown(WinLocalSystemSid)},
        {"S-1-5-19 (Local Service)", WellKnown(WinLocalServiceSid)},
        {"S-1-5-32-546 (Guests)", WellKnown(WinBuiltinGuestsSid)},
        {"S-1-1-0 (Everyone)", WellKnown(WinWorldSid)},
        {"this user's SID with the next relative identifier", NeighbourOf(ownSid)},
    };
    for (const auto& user : others) {
        SCOPED_TRACE(user.name);
        ASSERT_FALSE(user.sid.empty());
        EXPECT_FALSE(EqualSid(const_cast<BYTE*>(user.sid.data()), ownSid));
        EXPECT_FALSE(mMain::RunsAs(limited.get(), const_cast<BYTE*>(user.sid.data()))) << "another user is accepted";
    }
    // No SID is no match. (Wine reads a token through any process handle, so a handle without the right to
    // query cannot show the same here.)
    EXPECT_FALSE(mMain::RunsAs(limited.get(), nullptr));
}

}  // namespace
