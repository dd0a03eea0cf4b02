/*
 * Tests ConnectionLogic, the state behind a connection dialog, and LinkSpans. ConnectionLogic is
 * built from a Setup holding the caption, endpoints, proxy permission, software id and system
 * proxy. EnterMode, Fail and StartAttempt move it between connecting, aborted and error modes. It
 * then answers what the dialog shows and how tall it is, which tips and error text appear, the
 * mail link with a report, the proxy to use and the first attempt's delay. LinkSpans splits a tip
 * line into plain and link spans.
 */
#include "core/version.h"
#include "directory/connection_logic.h"
#include "directory/directory_request.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ardvion::directory {
namespace {

using ::testing::ElementsAre;

// The first endpoint keeps spaces on both sides. The mail report lists it with them, while the
// tips quote it trimmed.
ConnectionLogic::Setup TwoEndpoints(bool allowSetProxy = true)
{
    ConnectionLogic::Setup setup;
    setup.Caption = "ardvion 1.0";
    setup.Endpoints = {" http://dir.example/scripts/PathLoaderSrv.dll ", "http://192.0.2.10/scripts/PathLoaderSrv.dll"};
    setup.AllowSetProxy = allowSetProxy;
    setup.SoftwareID = core::SoftwareID;
    setup.SystemProxy = "proxy.firm:3128";
    return setup;
}

// Drops the Bold flags so whole tip lists compare as text.
std::vector<std::string> Texts(const std::vector<TipLine>& lines)
{
    std::vector<std::string> texts;
    for (const auto& line : lines)
        texts.push_back(line.Text);
    return texts;
}

TEST(ConnectionLogic, ModesDecideWhatTheDialogShows)
{
    // Heights of the always-shown part, the tips panel and the proxy panel. ClientHeight adds the
    // panels that are visible.
    constexpr int Always = 108, Tips = 170, Proxy = 118;
    const struct {
        bool allowSetProxy;
        ConnectionMode mode;
        int code;
        std::string status;
        bool abortVisible, tipsVisible, proxyVisible, proxyEnabled;
        // Abort shows only while connecting and Retry is its opposite. Tips show only on an error.
        // The proxy panel needs AllowSetProxy outside Connecting, and its fields lock after
        // DirectoryRefused.
        int height;
    } cases[] = {
        {true, ConnectionMode::Connecting, 0, "Идет соединение с ВЕЛТ", true, false, false, false, Always},
        {true, ConnectionMode::Aborted, 0, "Соединение прервано пользователем", false, false, true, true,
         Always + Proxy},
        {true, ConnectionMode::Error, 407, "Ошибка соединения", false, true, true, true, Always + Tips + Proxy},
        {true, ConnectionMode::Error, 0, "Ошибка соединения", false, true, true, true, Always + Tips + Proxy},
        {true, ConnectionMode::Error, DirectoryRefused, "Ошибка обработки запроса на подключение", false, true,
         true, false, Always + Tips + Proxy},
        {false, ConnectionMode::Aborted, 0, "Соединение прервано пользователем", false, false, false, false,
         Always},
        {false, ConnectionMode::Error, 503, "Ошибка соединения", false, true, false, false, Always + Tips},
    };
    for (const auto& c : cases) {
        ConnectionLogic logic(TwoEndpoints(c.allowSetProxy));
        if (c.mode == ConnectionMode::Error)
            logic.Fail("сбой", c.code);
        else
            logic.EnterMode(c.mode);
        const std::string name = c.status + " " + std::to_string(c.code) + (c.allowSetProxy ? " proxy" : "");
        EXPECT_EQ(logic.StatusText(), c.status) << name;
        EXPECT_EQ(logic.AbortVisible(), c.abortVisible) << name;
        EXPECT_EQ(logic.RetryVisible(), !c.abortVisible) << name;
        EXPECT_EQ(logic.TipsVisible(), c.tipsVisible) << name;
        EXPECT_EQ(logic.ProxyPanelVisible(), c.proxyVisible) << name;
        EXPECT_EQ(logic.ProxyFieldsEnabled(), c.proxyEnabled) << name;
        EXPECT_EQ(logic.ClientHeight(Always, Tips, Proxy), c.height) << name;
    }
}

TEST(ConnectionLogic, ANewAttemptForgetsTheLastFailure)
{
    ConnectionLogic logic(TwoEndpoints());
    logic.Fail("Отказ", DirectoryRefused);
    EXPECT_FALSE(logic.ProxyFieldsEnabled());
    // A new attempt clears the refusal's code and message. Once aborted, the proxy fields are no
    // longer locked by DirectoryRefused.
    logic.StartAttempt();
    EXPECT_EQ(logic.Mode(), ConnectionMode::Connecting);
    EXPECT_EQ(logic.ErrorCode(), 0);
    EXPECT_EQ(logic.ErrorMessage(), "");
    logic.EnterMode(ConnectionMode::Aborted);
    EXPECT_TRUE(logic.ProxyFieldsEnabled()) << "aborting a retry after a refusal lets the proxy be changed";
}

TEST(ConnectionLogic, TipsRecommendByTheFailure)
{
    const std::string support = "* Свяжитесь со службой технической поддержки.";
    const std::string supportByMail = "* Свяжитесь со службой технической поддержки. (mailto:support@ardvion.example)";
    // Without proxy permission every code gets the plain support line. With it: 400, 403, 404, 500
    // and a refusal add a mail link, 407 points to the proxy, 503 asks to retry later, and 502
    // lists four checks naming the first endpoint.
    const struct {
        bool allowSetProxy;
        int code;
        std::vector<std::string> recommendation;
    } cases[] = {
        {false, 407, {support}},
        {false, 0, {support}},
        {true, 400, {supportByMail}},
        {true, 403, {supportByMail}},
        {true, 404, {supportByMail}},
        {true, 500, {supportByMail}},
        {true, DirectoryRefused, {supportByMail}},
        {true, 407, {"* Проверьте настройки прокси-сервера"}},
        {true, 503, {"* Повторите попытку через несколько минут"}},
        {true, 502,
         {"* Проверьте Ваше соединение с Интернет",
          "* Если соединение с Интернет осуществляется через прокси-сервер, проверьте настройки прокси-сервера "
          "(обратитесь к Вашему техническому специалисту)",
          "* Проверьте из браузера доступность адреса http://dir.example/scripts/PathLoaderSrv.dll",
          "* Если у Вас включен файрвол(брандмауэр) или установлен антивирус, проверьте, не блокируют ли они "
          "соединение данного приложения с адресом http://dir.example/scripts/PathLoaderSrv.dll (обратитесь к "
          "Вашему техническому специалисту)"}},
    };
    for (const auto& c : cases) {
        ConnectionLogic logic(TwoEndpoints(c.allowSetProxy));
        logic.Fail("Сервис недоступен", c.code);
        const std::vector<TipLine> tips = logic.Tips();
        // Every tip list opens with a header, the error message, a blank line and a second header.
        // Only the two headers are bold.
        std::vector<std::string> expected = {"Ошибка:", logic.ErrorMessage(), "", "Рекомендации по устранению:"};
        expected.insert(expected.end(), c.recommendation.begin(), c.recommendation.end());
        EXPECT_EQ(Texts(tips), expected) << c.code;
        ASSERT_GE(tips.size(), 4u);
        EXPECT_TRUE(tips[0].Bold && tips[3].Bold && !tips[1].Bold);
    }
}

TEST(ConnectionLogic, StatusCodesGoBeforeTheMessage)
{
    ConnectionLogic logic(TwoEndpoints());
    // Codes such as 407 and 500 go before the text as "(code) ". Code 0 and DirectoryRefused leave
    // the text unprefixed.
    logic.Fail("Необходима авторизация прокси", 407);
    EXPECT_EQ(logic.ErrorMessage(), "(407) Необходима авторизация прокси");
    logic.Fail("Не задан идентификатор приложения", DirectoryRefused);
    EXPECT_EQ(logic.ErrorMessage(), "Не задан идентификатор приложения");
    logic.Fail("Невозможно установить соединение с сервером", 0);
    EXPECT_EQ(logic.ErrorMessage(), "Невозможно установить соединение с сервером");
}

TEST(ConnectionLogic, LinksAreCutOutOfTipsLines)
{
    // A link runs up to a space or a closing parenthesis, so the "(" before the mailto stays in
    // the plain span before it.
    const auto spans = LinkSpans("адрес http://a.example/x.dll (обратитесь) и (mailto:s@a.example)");
    ASSERT_EQ(spans.size(), 5u);
    EXPECT_EQ(spans[0].Text, "адрес ");
    EXPECT_TRUE(spans[1].Link);
    EXPECT_EQ(spans[1].Text, "http://a.example/x.dll");
    EXPECT_EQ(spans[2].Text, " (обратитесь) и (");
    EXPECT_TRUE(spans[3].Link);
    EXPECT_EQ(spans[3].Text, "mailto:s@a.example");
    EXPECT_EQ(spans[4].Text, ")");
    // A line without links is one plain span.
    EXPECT_THAT(LinkSpans("без ссылок"), ElementsAre(::testing::Field(&TextSpan::Link, false)));
}

TEST(ConnectionLogic, MailLinkCarriesTheReport)
{
    ConnectionLogic::Setup setup = TwoEndpoints();
    setup.MenuID = "metal";
    ConnectionLogic logic(setup);
    logic.Fail("Внутренняя ошибка сервера", 500);
    // The link holds a percent-encoded subject and body with CRLF between report lines and
    // Cyrillic as UTF-8 bytes. The ID line joins the software id and MenuID, and the endpoints are
    // listed by index exactly as configured.
    EXPECT_EQ(logic.MailLinkWithReport("mailto:support@ardvion.example", "12.12.2026 10:30:00", "ardvion"),
              "mailto:support@ardvion.example?subject=PathLoader%20Error&Body=Error%20message:%20"
              "(500)%20%D0%92%D0%BD%D1%83%D1%82%D1%80%D0%B5%D0%BD%D0%BD%D1%8F%D1%8F%20%D0%BE%D1%88%D0%B8%D0%B1%D0"
              "%BA%D0%B0%20%D1%81%D0%B5%D1%80%D0%B2%D0%B5%D1%80%D0%B0%0D%0A"
              "Time%20=%2012.12.2026%2010:30:00%0D%0A"
              "Application%20=%20ardvion%0D%0A"
              "Title%20=%20ardvion%201.0%0D%0A"
              "ID%20=%20{50A5F9C2-7A75-4577-B795-D245F96AB005}%20:%20metal%0D%0A"
              "URL[0]%20=%20%20http://dir.example/scripts/PathLoaderSrv.dll%20%0D%0A"
              "URL[1]%20=%20http://192.0.2.10/scripts/PathLoaderSrv.dll%0D%0A");

    // Characters that would end the body or break the link are escaped, not sent raw.
    logic.Fail("a&b#c%d?e", 0);
    const std::string link = logic.MailLinkWithReport("mailto:s@x", "t", "p");
    // &, #, % and ? are percent-encoded, so the text cannot split the body or end the link.
    EXPECT_NE(link.find("Body=Error%20message:%20a%26b%23c%25d%3Fe%0D%0A"), std::string::npos) << link;
}

TEST(ConnectionLogic, ProxyAndDelay)
{
    ConnectionLogic logic(TwoEndpoints());
    // An empty saved proxy falls back to the system proxy.
    EXPECT_EQ(logic.InitialProxyServer(""), "proxy.firm:3128");
    EXPECT_EQ(logic.InitialProxyServer("own:8080"), "own:8080");
    // Choosing the system proxy itself sends an empty proxy.
    EXPECT_EQ(logic.ProxyServerToUse("proxy.firm:3128"), "") << "the system's proxy stays in force";
    EXPECT_EQ(logic.ProxyServerToUse("own:8080"), "own:8080");

    const struct {
        bool allowSetProxy;
        int delay;
        std::chrono::milliseconds wait;
    } cases[] = {{true, 3, std::chrono::seconds(3)},
                 {true, 0, std::chrono::milliseconds(100)},
                 {true, -2, std::chrono::milliseconds(100)},
                 {false, 3, std::chrono::milliseconds(100)}};
    for (const auto& c : cases) {
        ConnectionLogic::Setup setup = TwoEndpoints(c.allowSetProxy);
        setup.ConnectionDelay = c.delay;
        EXPECT_EQ(ConnectionLogic(setup).FirstAttemptDelay(), c.wait) << c.delay << " " << c.allowSetProxy;
    }
}

} // namespace
} // namespace ardvion::directory
