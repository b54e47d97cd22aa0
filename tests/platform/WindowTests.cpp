/*
 * Sends messages straight to two real windows and checks what is left afterwards. The first test
 * lets an object own itself and give up that reference inside its own message. The second drags a
 * splitter's bar with mouse messages and reads where the right pane begins.
 */
#include "platform/ComObject.h"
#include "platform/SplitterWindow.h"
#include "tests/support/Testing.h"

namespace
{

// Gives up its last reference in WM_USER, and throws in the message after it.
class CSelfReleasing : public IUnknown, public CWindow
{
public:
    using Interfaces = InterfaceList<IUnknown>;

    explicit CSelfReleasing(bool& gone) : m_gone(gone) {}
    void FinalRelease()
    {
        Destroy();
        m_gone = true;
    }

    ComPtr<IUnknown> lastReference;

private:
    IUnknown* WindowOwner() noexcept override { return this; }

    MessageResult ProcessWindowMessage(const WindowMessage& message) override
    {
        if (message.id == WM_USER + 1)
            throw std::bad_alloc();
        if (message.id != WM_USER)
            return NotHandled;
        // The member is read through a local reference because the object may be gone after the
        // reset. The answer is 1 when the object outlives its own message.
        const bool& gone = m_gone;
        lastReference.reset();
        return !gone;
    }

    bool& m_gone;
};

TEST(Window, SurvivesAnExceptionAndItsOwnRelease)
{
    bool gone = false;
    auto object = MakeObject<CSelfReleasing>(gone);
    ASSERT_OK(object->Create(HWND_MESSAGE));
    const HWND window = object->Handle();
    object->lastReference = object;
    object.reset();

    EXPECT_EQ(SendMessageW(window, WM_USER + 1, 0, 0), 0);
    EXPECT_EQ(SendMessageW(window, WM_USER, 0, 0), 1);
    EXPECT_TRUE(gone);
    EXPECT_FALSE(IsWindow(window));
}

TEST(SplitterWindow, ItsBarIsDraggedWithinTheWindow)
{
    CSplitterWindow splitter(CSplitterWindow::Bar::Vertical);
    ASSERT_OK(splitter.Create(nullptr, {.style = WS_POPUP, .position = RectAt(0, 0, 400, 100)}));
    const HWND right = CreateWindowOfClass(L"STATIC", splitter.Handle());
    splitter.SetPanes(CreateWindowOfClass(L"STATIC", splitter.Handle()), right);
    splitter.SetBarWidth(5);

    // The bar covers 200 to 204. Dragging from 202 to 102 moves it to 100, so the pane begins at
    // 105. Targets beyond the edges stop at 0 and 395, and a press at 50 misses the bar.
    for (const auto& [from, to, rightPane] : {std::tuple{202, 102, 105}, {202, -50, 5}, {202, 900, 400}, {50, 90, 205}})
    {
        splitter.SetPosition(200);
        SendMessageW(splitter.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from, 10));
        SendMessageW(splitter.Handle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to, 10));
        SendMessageW(splitter.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(to, 10));
        EXPECT_EQ(WindowPosition(right).left, rightPane);
    }
}

} // namespace
