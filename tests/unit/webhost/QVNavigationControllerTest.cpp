#include "QVNavigationController.h"
#include "QVConstants.h"
#include "QVFakeWebView.h"
#include "QVLocationWindow.h"
#include "QVNotificationCenter.h"
#include "QVTestDefaults.h"
#include "QVUIConstantsService.h"
#include "QVURLRedirectSniffer.h"
#include "QVWebNavigationService.h"
#include "QVWindowService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString kRouterCall = QStringLiteral("Q.router.navigate(");

// What one address led to, in the words the tables use.
struct Outcome {
    QString action; // "route", "browser", "sniff", "downloads", "load", "none"
    QString detail;
    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& outcome, std::ostream* os)
{
    *os << qPrintable(outcome.action) << " " << qPrintable(outcome.detail);
}

class QVNavigationControllerTest : public ::testing::Test
{
protected:
    QVNavigationControllerTest()
        : constants(&center, defaults.get(), "10.10")
        , navigation(&center, &constants)
        , windowService(QVWindowService::Services { &navigation, &center, defaults.get(), &constants })
    {
        navigation.setWebView(&page);
        page.answers.insert("server_info.base_url", "base.quiv.example");
        center.addObserver(
            this, QVCheckForDownloadsNotification, [this](const QVNotification&) { ++downloads; });
        reset();
    }
    ~QVNavigationControllerTest() override
    {
        controller.reset();
        center.removeObserver(this);
    }

    // Nothing done yet (and a fresh controller).
    void clear()
    {
        page.scripts.clear();
        page.loads.clear();
        opened.clear();
        downloads = 0;
    }
    void reset(bool allowsHostSwitch = false)
    {
        clear();
        controller.reset(new QVNavigationController({ &center, &navigation, &constants, &windowService,
            [this](const QUrl& url) { opened.append(url.toString(QUrl::FullyEncoded)); },
            allowsHostSwitch }));
        controller->setWebView(&page);
    }

    // The router path the page was sent, read back from the script as the
    // page's engine would read its string literal.
    QStringList routedPaths() const
    {
        QStringList paths;
        for (const QString& script : page.scripts) {
            if (!script.startsWith(kRouterCall))
                continue;
            const QString arguments = script.mid(kRouterCall.size()).chopped(1);
            const QJsonArray parsed = QJsonDocument::fromJson(("[" + arguments + "]").toUtf8()).array();
            EXPECT_EQ(parsed.size(), 2) << qPrintable(script); // the path and `true`, nothing smuggled in
            paths.append(parsed.at(0).toString());
        }
        return paths;
    }

    Outcome outcome()
    {
        QList<Outcome> all;
        for (const QString& path : routedPaths())
            all.append(Outcome { "route", path });
        for (const QString& url : opened)
            all.append(Outcome { "browser", url });
        if (!controller->redirectSniffer()->lastRequestedURL().isEmpty())
            all.append(Outcome { "sniff", controller->redirectSniffer()->lastRequestedURL() });
        for (int i = 0; i < downloads; ++i)
            all.append(Outcome { "downloads", "" });
        for (const QUrl& url : page.loads)
            all.append(Outcome { "load", url.toString() });
        if (all.size() > 1)
            ADD_FAILURE() << "more than one action: " << all.size();
        return all.value(0, Outcome { "none", "" });
    }

    QVNotificationCenter center;
    QVTestDefaults defaults;
    QVUIConstantsService constants;
    QVWebNavigationService navigation;
    QVWindowService windowService;
    QVFakeWebView page;
    std::unique_ptr<QVNavigationController> controller;
    QStringList opened;
    int downloads = 0;
};

struct URLCase {
    const char* url;
    Outcome expected;
};

} // namespace

TEST_F(QVNavigationControllerTest, HandleURLLoadRoutesEachAddressOneWay)
{
    const URLCase cases[] = {
        // The service's pages go to the router with the rest of the address as written.
        { "http://www.quiv.example/album/1/", { "route", "/album/1/" } },
        { "http://www.quivpartner.example/x/", { "route", "/x/" } },
        { "HTTP://WWW.QUIV.EXAMPLE/Case/", { "route", "/Case/" } },
        { "http://www.quiv.example:80/port/", { "route", "/port/" } },
        { "http://www.quiv.example/%22%3C/", { "route", "/%22%3C/" } },
        // Look-alikes, user info, other ports and https are not the service: the browser opens them.
        { "http://www.quiv.example.evil.example/x", { "browser", "http://www.quiv.example.evil.example/x" } },
        { "http://www.quiv.example@evil.example/x", { "browser", "http://www.quiv.example@evil.example/x" } },
        { "http://www.quiv.example:8080/x", { "browser", "http://www.quiv.example:8080/x" } },
        { "https://www.quiv.example/x", { "browser", "https://www.quiv.example/x" } },
        { "mailto:help@quiv.example", { "browser", "mailto:help@quiv.example" } },
        // Schemes that never leave the program, and text that is no address.
        { "javascript:alert(1)", { "none", "" } }, { "file:///etc/passwd", { "none", "" } },
        { "data:text/html,<script>alert(1)</script>", { "none", "" } }, { "", { "none", "" } },
        { "not an address", { "none", "" } }, { "http://www.quiv.example\\@evil.example/", { "none", "" } },
        { "http://www.quiv.example/a\r\nb", { "none", "" } },
        // Short links are followed first; the plug-in page loads in place.
        { "http://qv.example/abc", { "sniff", "http://qv.example/abc" } },
        { "http://www.adobe.com/software/flash/about/",
            { "load", "http://www.adobe.com/software/flash/about/" } },
        // Our scheme.
        { "quiv://downloads", { "downloads", "" } },
        { "quiv://www.quiv.example/album/2/", { "route", "/album/2/" } },
        { "quiv://evil.example/x", { "browser", "http://evil.example/x" } },
        { "quiv://uselocalhost", { "none", "" } }, // not on a developer's machine
    };
    for (const URLCase& c : cases) {
        SCOPED_TRACE(c.url);
        reset();
        controller->handleURLLoad(QString::fromUtf8(c.url));
        EXPECT_EQ(outcome(), c.expected);
        EXPECT_FALSE(constants.shouldUseLocalhost());
    }
    // Oversized text is refused whole.
    reset();
    controller->handleURLLoad("http://www.quiv.example/" + QString(64 * 1024, 'a'));
    EXPECT_EQ(outcome(), (Outcome { "none", "" }));

    // A developer's machine may switch hosts; the page reloads from each in turn.
    reset(true);
    controller->handleURLLoad("quiv://uselocalhost");
    EXPECT_TRUE(constants.shouldUseLocalhost());
    controller->handleURLLoad("quiv://useproduction");
    EXPECT_FALSE(constants.shouldUseLocalhost());
    EXPECT_EQ(page.loads,
        (QList<QUrl> { QUrl("http://" + constants.developerHost()), QUrl("http://www.quiv.example") }));
}

TEST_F(QVNavigationControllerTest, ServiceURLsMatchSchemeHostAndPortExactly)
{
    const std::pair<QString, bool> cases[] = {
        { "quiv://anything/at/all", true },
        { "http://" + constants.developerHost() + "/", true },
        { "https://www.quivpartner.example/", true },
        { "about:blank", true },
        { "http://user:secret@www.quiv.example/", false },
        { "https://www.quiv.example:80/", false },
        { "http://evil.example/?http://www.quiv.example/", false },
        { "http://www.adobe.com/software/other/", false },
        { "about:blank#x", false },
    };
    for (const auto& [url, expected] : cases)
        EXPECT_EQ(controller->_isQuivURL(QUrl(url)), expected) << qPrintable(url);
}

TEST_F(QVNavigationControllerTest, NavigationPolicies)
{
    // Sub-frames load anything; the main frame only the service, and a refusal is sent nowhere.
    EXPECT_TRUE(controller->decidePolicyForNavigation(QUrl("https://ads.evil.example/"), false));
    EXPECT_TRUE(controller->decidePolicyForNavigation(QUrl("http://www.quiv.example/"), true));
    for (const char* foreign : { "https://evil.example/", "file:///etc/passwd", "data:text/html,x" })
        EXPECT_FALSE(controller->decidePolicyForNavigation(QUrl(foreign), true)) << foreign;
    EXPECT_EQ(outcome(), (Outcome { "none", "" }));

    // New windows: a named one for the service stays in the program.
    const struct {
        const char* url;
        const char* frameName;
        Outcome expected;
    } cases[] = {
        { "http://www.quiv.example/album/1/", "_blank", { "browser", "http://www.quiv.example/album/1/" } },
        { "http://www.quiv.example/album/1/", "player", { "route", "/album/1/" } },
        { "https://evil.example/", "player", { "browser", "https://evil.example/" } },
        { "file:///etc/passwd", "_blank", { "none", "" } },
        { "javascript:alert(1)", "player", { "none", "" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.url) + " " + c.frameName);
        clear();
        controller->decidePolicyForNewWindowAction(QUrl(c.url), c.frameName);
        EXPECT_EQ(outcome(), c.expected);
    }
}

TEST_F(QVNavigationControllerTest, TypedLocationsKeepTheirScheme)
{
    QVLocationWindow window;
    controller->setLocationWindow(&window);
    const URLCase cases[] = {
        { "www.quiv.example/album/3/", { "route", "/album/3/" } },
        { "  https://evil.example/  ", { "browser", "https://evil.example/" } },
        { "evil.example", { "browser", "http://evil.example" } },
        { "file:///etc/passwd", { "none", "" } },
    };
    for (const URLCase& c : cases) {
        SCOPED_TRACE(c.url);
        clear();
        window.showLocation(QString(), nullptr);
        window.locationTextField()->setText(c.url);
        QTest::keyClick(window.locationTextField(), Qt::Key_Return);
        EXPECT_EQ(outcome(), c.expected);
    }
}

TEST_F(QVNavigationControllerTest, MenuCommandsRouteThePage)
{
    controller->goToPeople(); // nobody signed in
    EXPECT_EQ(outcome(), (Outcome { "none", "" }));
    page.answers.insert("Q.currentUser.get('vanity_name')", "a'b/../c");
    controller->goToPeople();
    EXPECT_EQ(outcome(), (Outcome { "route", "/people/a%27b%2F..%2Fc/people/following/" }));

    reset();
    controller->goToPlayingTrackPage(); // no playing pages supplied: nothing
    controller->setPlayingPages({ [] { return QString("/track/7/"); }, [] { return QString(); }, nullptr });
    controller->goToPlayingArtistPage();
    controller->goToPlayingAlbumPage();
    controller->goToPlayingTrackPage();
    // The context menu's open-link item goes through the same routing.
    controller->_handleOpenLink(QUrl("http://www.quiv.example/album/9/"));
    EXPECT_EQ(routedPaths(), (QStringList { "/track/7/", "/album/9/" }));
}
