// The text box's name as a screen reader reads it (MSAA: accName of the box's client object): the name of the
// document it shows, or "Document" while it shows none, following every document shown and never a name that
// failed to open.
#include <windows.h>

#include <oleacc.h>

#include <gtest/gtest.h>

#include <string>

#include "common/UniqueHandle.h"
#include "launch/mMain.h"
#include "mainwindow/ControlIds.h"
#include "tests/e2e/Driver.h"
#include "tests/e2e/Session.h"
#include "tests/support/TestSupport.h"

using namespace e2e;

namespace {

// The name, or a text that says why none could be read.
std::wstring AccessibleName(HWND control) {
    UniqueCom<IAccessible> object;
    const HRESULT found = AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                                     reinterpret_cast<void**>(object.put()));
    if (FAILED(found) || !object) return L"<no accessible object: " + std::to_wstring(found) + L">";
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    UniqueBString name;
    const HRESULT read = object.get()->get_accName(self, name.put());
    if (FAILED(read)) return L"<get_accName failed: " + std::to_wstring(read) + L">";
    return name ? std::wstring(name.get(), SysStringLen(name.get())) : L"<no name>";
}

// Whether this system shows a control's annotated name at all: tried on an edit box of the test's own.
HRESULT SystemAnnotatesNames() {
    HWND box = CreateWindowExW(0, L"EDIT", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    UniqueCom<IAccPropServices> services;
    HRESULT result = CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                                      reinterpret_cast<void**>(services.put()));
    if (SUCCEEDED(result))
        result = services.get()->SetHwndPropStr(box, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_NAME,
                                                L"annotated");
    if (SUCCEEDED(result) && AccessibleName(box) != L"annotated") result = E_FAIL;
    DestroyWindow(box);
    return result;
}

TEST(AccessibleName, TextBoxIsNamedDocumentThenByTheFileShown) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    const HRESULT annotates = SystemAnnotatesNames();
    if (testing_support::RunningOnWine() && annotates == E_NOTIMPL)
        GTEST_SKIP() << "Wine 8's IAccPropServices::SetHwndPropStr answers E_NOTIMPL: no annotated name shows here";
    ASSERT_EQ(annotates, S_OK) << "the system's annotation of a name did not take";

    Session session;
    HWND form = session.StartFirst();
    ASSERT_NE(form, nullptr);
    HWND box = GetDlgItem(form, controls::kTxtDemo);
    EXPECT_EQ(AccessibleName(box), L"Document");
    for (const wchar_t* name : {L"first.qrx", L"second & last.qrx"}) {
        const std::wstring path = session.Write(name, "text");
        ASSERT_EQ(Session::HandOff(path), static_cast<DWORD>(mMain::kExitDone));
        EXPECT_EQ(AccessibleName(box), path);
    }
    // A name that fails to open leaves the box named by what it shows, though lblCurrent shows the failed name.
    const std::wstring shown = session.Folder() + L"\\second & last.qrx";
    Instance failed = Instance::Launch(L"\"" + session.Folder() + L"\\missing.qrx\"");
    HWND report = WaitForMessageBox(session.First().Pid());
    ASSERT_NE(report, nullptr);
    AnswerMessageBox(report);
    failed.WaitForExit();
    EXPECT_EQ(ControlText(form, controls::kLblCurrent), session.Folder() + L"\\missing.qrx");
    EXPECT_EQ(AccessibleName(box), shown);
    CoUninitialize();
}

}  // namespace
