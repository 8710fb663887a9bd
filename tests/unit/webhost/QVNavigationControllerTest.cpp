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
        controller = std::make_unique<QVNavigationController>(makeServices(false));
        controller->setWebView(&page);
    }
    ~QVNavigationControllerTest() override
    {
        controller.reset();
        center.removeObserver(this);
    }

    QVNavigationController::Services makeServices(bool allowsHostSwitch)
    {
        QVNavigationController::Services services;
        services.notificationCenter = &center;
        services.navigationService = &navigation;
        services.constants = &constants;
        services.windowService = &windowService;
        services.openExternally
            = [this](const QUrl& url) { opened.append(url.toString(QUrl::FullyEncoded)); };
        services.allowsHostSwitch = allowsHostSwitch;
        return services;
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
    const QString longURL = "http://www.quiv.example/" + QString(64 * 1024, 'a');
    const URLCase cases[] = {
        // The service's pages go to the router with the rest of the address as written.
        { "http://www.quiv.example/album/1/", { "route", "/album/1/" } },
        { "http://quiv.example/search/a?b=c#d", { "route", "/search/a?b=c#d" } },
        { "http://www.quivpartner.example/x/", { "route", "/x/" } },
        { "HTTP://WWW.QUIV.EXAMPLE/Case/", { "route", "/Case/" } },
        { "http://www.quiv.example:80/port/", { "route", "/port/" } },
        { "http://www.quiv.example", { "route", "" } },
        { "http://www.quiv.example/%22%3C/", { "route", "/%22%3C/" } },
        // Look-alikes and other ports are not the service: the browser opens them.
        { "http://www.quiv.example.evil.example/x", { "browser", "http://www.quiv.example.evil.example/x" } },
        { "http://www.quiv.example@evil.example/x", { "browser", "http://www.quiv.example@evil.example/x" } },
        { "http://www.quiv.example:8080/x", { "browser", "http://www.quiv.example:8080/x" } },
        { "https://www.quiv.example/x", { "browser", "https://www.quiv.example/x" } },
        { "https://evil.example/", { "browser", "https://evil.example/" } },
        { "mailto:help@quiv.example", { "browser", "mailto:help@quiv.example" } },
        // Schemes that never leave the program, and text that is no address.
        { "javascript:alert(1)", { "none", "" } },
        { "file:///etc/passwd", { "none", "" } },
        { "data:text/html,<script>alert(1)</script>", { "none", "" } },
        { "about:blank", { "none", "" } },
        { "", { "none", "" } },
        { "not an address", { "none", "" } },
        { "http://", { "none", "" } },
        { "http://www.quiv.example\\@evil.example/", { "none", "" } },
        { "http://www.quiv.example/a\r\nb", { "none", "" } },
        // Short links are followed first; the plug-in page loads in place.
        { "http://qv.example/abc", { "sniff", "http://qv.example/abc" } },
        { "http://qv.example.evil.example/abc", { "browser", "http://qv.example.evil.example/abc" } },
        { "http://www.adobe.com/software/flash/about/",
            { "load", "http://www.adobe.com/software/flash/about/" } },
        // Our scheme.
        { "quiv://downloads", { "downloads", "" } },
        { "quiv://base.quiv.example/", { "downloads", "" } },
        { "quiv://www.quiv.example/album/2/", { "route", "/album/2/" } },
        { "quiv://evil.example/x", { "browser", "http://evil.example/x" } },
        { "quiv:", { "none", "" } },
        { "quiv://uselocalhost", { "none", "" } },
    };
    for (const URLCase& c : cases) {
        SCOPED_TRACE(c.url);
        page.scripts.clear();
        page.loads.clear();
        opened.clear();
        downloads = 0;
        controller = std::make_unique<QVNavigationController>(makeServices(false));
        controller->setWebView(&page);
        controller->handleURLLoad(QString::fromUtf8(c.url));
        EXPECT_EQ(outcome(), c.expected);
        EXPECT_FALSE(constants.shouldUseLocalhost());
    }

    // Oversized text is refused whole.
    page.scripts.clear();
    controller->handleURLLoad(longURL);
    EXPECT_EQ(outcome(), (Outcome { "none", "" }));
}

TEST_F(QVNavigationControllerTest, HostSwitchesOnlyOnADevelopersMachine)
{
    controller->handleURLLoad("quiv://uselocalhost");
    EXPECT_FALSE(constants.shouldUseLocalhost());

    controller = std::make_unique<QVNavigationController>(makeServices(true));
    controller->handleURLLoad("quiv://uselocalhost");
    EXPECT_TRUE(constants.shouldUseLocalhost());
    controller->handleURLLoad("quiv://useproduction");
    EXPECT_FALSE(constants.shouldUseLocalhost());
    // The page reloads from each host in turn; nothing else happens.
    EXPECT_EQ(page.loads,
        (QList<QUrl> { QUrl("http://" + constants.developerHost()), QUrl("http://www.quiv.example") }));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(routedPaths().isEmpty());
}

TEST_F(QVNavigationControllerTest, ServiceURLsMatchSchemeHostAndPortExactly)
{
    const QString developer = "http://" + constants.developerHost() + "/";
    const struct {
        QString url;
        bool expected;
    } cases[] = {
        { "http://www.quiv.example/", true },
        { "http://quiv.example/a", true },
        { "http://qv.example/a", true },
        { "quiv://anything/at/all", true },
        { developer, true },
        { "https://www.quiv.example/", true },
        { "http://www.quivpartner.example/", true },
        { "https://www.quivpartner.example/", true },
        { "http://www.adobe.com/software/flash/about/", true },
        { "about:blank", true },
        { "http://www.quiv.example.evil.example/", false },
        { "http://www.quiv.example@evil.example/", false },
        { "http://user:secret@www.quiv.example/", false },
        { "http://www.quiv.example:8080/", false },
        { "https://www.quiv.example:80/", false },
        { "http://evil.example/?http://www.quiv.example/", false },
        { "http://www.adobe.com/software/other/", false },
        { "ftp://www.quiv.example/", false },
        { "javascript:location='http://www.quiv.example/'", false },
        { "about:blank#x", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(controller->_isQuivURL(QUrl(c.url)), c.expected) << qPrintable(c.url);
}

TEST_F(QVNavigationControllerTest, NavigationPolicy)
{
    // Sub-frames load anything; the main frame only the service.
    EXPECT_TRUE(controller->decidePolicyForNavigation(QUrl("https://ads.evil.example/"), false));
    EXPECT_TRUE(controller->decidePolicyForNavigation(QUrl("http://www.quiv.example/"), true));
    EXPECT_TRUE(controller->decidePolicyForNavigation(QUrl("about:blank"), true));
    for (const char* foreign : { "https://evil.example/", "file:///etc/passwd", "data:text/html,x",
             "http://www.quiv.example.evil.example/" })
        EXPECT_FALSE(controller->decidePolicyForNavigation(QUrl(foreign), true)) << foreign;
    EXPECT_EQ(outcome(), (Outcome { "none", "" })); // ignored, not sent anywhere
}

TEST_F(QVNavigationControllerTest, NewWindowPolicy)
{
    const struct {
        const char* url;
        const char* frameName;
        Outcome expected;
    } cases[] = {
        { "http://www.quiv.example/album/1/", "_blank", { "browser", "http://www.quiv.example/album/1/" } },
        { "http://www.quiv.example/album/1/", "player", { "route", "/album/1/" } },
        { "https://www.quiv.example/album/1/", "player", { "browser", "https://www.quiv.example/album/1/" } },
        { "https://evil.example/", "player", { "browser", "https://evil.example/" } },
        { "quiv://downloads", "_blank", { "downloads", "" } },
        { "file:///etc/passwd", "_blank", { "none", "" } },
        { "javascript:alert(1)", "player", { "none", "" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.url) + " " + c.frameName);
        page.scripts.clear();
        opened.clear();
        downloads = 0;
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
        { "https://evil.example/", { "browser", "https://evil.example/" } },
        { "  https://evil.example/  ", { "browser", "https://evil.example/" } },
        { "quiv://downloads", { "downloads", "" } },
        { "evil.example", { "browser", "http://evil.example" } },
        { "file:///etc/passwd", { "none", "" } },
        { "", { "none", "" } },
    };
    for (const URLCase& c : cases) {
        SCOPED_TRACE(c.url);
        page.scripts.clear();
        opened.clear();
        downloads = 0;
        window.showLocation(QString(), nullptr);
        window.locationTextField()->setText(c.url);
        QTest::keyClick(window.locationTextField(), Qt::Key_Return);
        EXPECT_EQ(outcome(), c.expected);
        EXPECT_FALSE(window.isVisible());
    }
}

TEST_F(QVNavigationControllerTest, MenuCommandsRouteThePage)
{
    const struct {
        const char* vanityName;
        Outcome expected;
    } people[] = {
        { "", { "none", "" } }, // nobody signed in
        { "ann", { "route", "/people/ann/people/following/" } },
        { "a'b/../c", { "route", "/people/a%27b%2F..%2Fc/people/following/" } },
    };
    for (const auto& c : people) {
        SCOPED_TRACE(c.vanityName);
        page.scripts.clear();
        page.answers.insert("Q.currentUser.get('vanity_name')", c.vanityName);
        controller->goToPeople();
        EXPECT_EQ(outcome(), c.expected);
    }

    page.scripts.clear();
    controller->goToPlayingTrackPage(); // no playing pages supplied: nothing
    controller->setPlayingPages({ [] { return QString("/track/7/"); }, [] { return QString(); }, nullptr });
    controller->goToPlayingArtistPage();
    controller->goToPlayingAlbumPage();
    controller->goToPlayingTrackPage();
    EXPECT_EQ(routedPaths(), QStringList { "/track/7/" });

    // The context menu's open-link item goes through the same routing.
    page.scripts.clear();
    controller->_handleOpenLink(QUrl("http://www.quiv.example/album/9/"));
    EXPECT_EQ(routedPaths(), QStringList { "/album/9/" });
}
