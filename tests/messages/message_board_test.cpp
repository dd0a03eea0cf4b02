/*
 * Tests the exchange notice board. It checks NoticesText spacing and HasNotices on blank text,
 * then runs TMessageBoard::Execute against a sandbox exchange, against a loopback server with
 * scripted SOAP answers, and without an address or identifier. Run executes the board once, reads
 * the notices dialog's caption and text when it appears, and rejects the dialog so Execute
 * returns. Message boxes are recorded rather than shown, so their texts can be checked.
 */
#include "core/version.h"
#include "messages/message_board.h"
#include "messages/message_board_windows.h"
#include "service/notice_service.h"

#include "http_test_support.h"
#include "recorded_messages.h"
#include "sandbox_test_support.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace ardvion::messages {
namespace {

using test_support::WhenShown;

using core::SoftwareID;

TEST(NoticeText, OneNoticePerLineWithAnEmptyLineBetween)
{
    struct Case {
        const char* response;
        const char* shown;
    };
    // Each line break, "\n" or "\r\n", becomes an empty line between notices. A single notice is
    // unchanged.
    const Case cases[] = {
        {"Первое", "Первое"},
        {"Первое\nВторое", "Первое\n\nВторое"},
        {"Первое\r\nВторое\r\nТретье", "Первое\n\nВторое\n\nТретье"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NoticesText(c.response), c.shown) << c.response;
    // Any non-blank character counts as a notice. Only blanks, tabs and line breaks count as none.
    EXPECT_TRUE(HasNotices(" Первое "));
    EXPECT_FALSE(HasNotices(" \r\n\t "));
}

// What the trader saw of one run of the board.
struct BoardRun {
    // Set when the wait window was seen at some point during the run.
    bool waited = false;
    // Set by the dialog handler; the other two fields stay empty when it never runs.
    bool noticesShown = false;
    std::string caption;
    std::string notices;
};

class MessageBoardTest : public test_support::WidgetTest {
protected:
    test_support::RecordedMessages messages;
    TMessageBoard board;

    BoardRun Run(const std::string& url, const std::string& softwareID = SoftwareID)
    {
        BoardRun run;
        // Notes windows as they are shown during Execute, so the wait window can be detected after
        // it has closed.
        const test_support::ShownWindows shown;
        // Runs when the notices dialog appears. Rejecting it ends the dialog so Execute can return
        // to the test.
        const WhenShown<TfmMessageBoard> reader([&](TfmMessageBoard& dialog) {
            run.noticesShown = true;
            run.caption = dialog.windowTitle().toStdString();
            run.notices = dialog.findChild<QPlainTextEdit*>("memNotices")->toPlainText().toStdString();
            dialog.reject();
        });
        // The board gets only an application identifier and an address.
        board.Execute({softwareID, url, {}, {}});
        run.waited = shown.Saw<TfmMessageBoardWait>();
        return run;
    }
};

TEST_F(MessageBoardTest, TheExchangesNoticesAreShownWithAnEmptyLineBetweenThem)
{
    sandbox::test_support::TempDir dir;
    sandbox::test_support::SandboxProcess exchange(dir.Path() / "exchange.db", "demo");
    service::VELTInfoClient notices;
    notices.SetURL(exchange.BaseUrl());
    // Fetches the demo notices directly, to build the text the dialog should show.
    const std::string response = notices.GetNotices(SoftwareID).Response;
    const auto lineEnd = response.find('\n');
    ASSERT_NE(lineEnd, std::string::npos) << "the demo should have two notices";

    const BoardRun run = Run(exchange.BaseUrl());
    EXPECT_TRUE(run.noticesShown);
    EXPECT_EQ(run.caption, "Доска объявлений");
    // The two notices with an empty line between them, so "A\nB" becomes "A\n\nB".
    EXPECT_EQ(run.notices, response.substr(0, lineEnd) + "\n\n" + response.substr(lineEnd + 1));
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ(board.ErrorMessage(), "");
}

TEST_F(MessageBoardTest, AFailureIsToldAndTheBoardReturns)
{
    // Captured by reference in the route handler, so each case sets them before running the board.
    int status = 200;
    std::string body;
    service::test_support::LoopbackServer notices;
    notices.Routes().Post("/soap/IVELTInfo", [&](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_content(body, "text/xml");
    });
    notices.Start();
    // Builds a GetNotices SOAP answer with the given return flag and Response text.
    const auto answer = [](const char* result, const char* response) {
        return std::string(
                   R"(<?xml version="1.0"?><SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/">)"
                   R"(<SOAP-ENV:Body><NS1:GetNoticesResponse xmlns:NS1="urn:VELTInfoIntf-IVELTInfo"><return>)") +
               result + "</return><Response>" + response +
               "</Response></NS1:GetNoticesResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    };
    struct Case {
        int status;
        std::string body;
        const char* message;  // empty: no message box
    };
    const Case cases[] = {
        {404, "<html>Not Found</html>", "(404) Ресурс не найден"},
        {200, answer("false", "Объявления временно недоступны"), "Объявления временно недоступны"},
        {200, answer("true", " \n "), ""},  // nothing to show
    };
    for (const auto& c : cases) {
        status = c.status;
        body = c.body;
        messages.boxes.clear();
        const BoardRun run = Run(notices.Url(""));
        // The wait window shows in every case before the outcome is known, and no case reaches the
        // notices dialog.
        EXPECT_TRUE(run.waited);
        EXPECT_FALSE(run.noticesShown) << c.body;
        if (*c.message) {
            ASSERT_EQ(messages.boxes.size(), 1u);
            EXPECT_EQ(messages.boxes[0].text, c.message);
        } else {
            EXPECT_TRUE(messages.boxes.empty());
        }
    }
}

TEST_F(MessageBoardTest, WithoutAnAddressOrIdentifierNothingIsAskedOrShown)
{
    // A missing address or identifier is reported through ErrorMessage before the wait window, and
    // never with a box.
    EXPECT_FALSE(Run("").waited);
    EXPECT_EQ(board.ErrorMessage(), "Не задан путь подключения");
    EXPECT_FALSE(Run("http://127.0.0.1:9", "").waited);
    EXPECT_EQ(board.ErrorMessage(), "Не задан идентификатор приложения");
    EXPECT_TRUE(messages.boxes.empty());
}

}  // namespace
}  // namespace ardvion::messages
