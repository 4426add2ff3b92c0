#include "app/foundation/error_handler.h"
#include "app/foundation/log/credential_mask.h"
#include "app/foundation/log/logger.h"
#include "app/foundation/util/toast.h"
#include "glaze/clock.h"
#include "tests/foundation/stdout_capture.h"

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

namespace korvid {
namespace {

struct MaskCase {
    const char* name;
    const char* input;
    const char* expected;
};

class GenericMaskTest : public testing::TestWithParam<MaskCase> {};

TEST_P(GenericMaskTest, MasksCredentialsInAddresses)
{
    EXPECT_EQ(maskCredentials(QString::fromUtf8(GetParam().input)), QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GenericMaskTest,
    testing::Values(MaskCase{"queryUserAndPassword",
                             "GET http://h:8080/player_api.php?username=bob&password=s3cr3t&action=x",
                             "GET http://h:8080/player_api.php?username=****&password=****&action=x"},
                    MaskCase{"queryTokens", "https://plex.local/library?X-Plex-Token=abc123&token=zz#frag",
                             "https://plex.local/library?X-Plex-Token=****&token=****#frag"},
                    MaskCase{"queryCaseInsensitive", "http://h/get.php?USERNAME=bob&Password=pw",
                             "http://h/get.php?USERNAME=****&Password=****"},
                    MaskCase{"userInfo", "fetching http://bob:pw@host.example/list.m3u failed",
                             "fetching http://****@host.example/list.m3u failed"},
                    MaskCase{"liveStream", "http://h:80/live/bob/pw/123.ts", "http://h:80/live/****/****/123.ts"},
                    MaskCase{"movieStream", "http://h/movie/bob/pw/9.mkv", "http://h/movie/****/****/9.mkv"},
                    MaskCase{"seriesStream", "http://h/series/bob/pw/77.mp4", "http://h/series/****/****/77.mp4"},
                    MaskCase{"timeshift", "http://h/timeshift/bob/pw/60/2024-01-01:10-00/5.ts",
                             "http://h/timeshift/****/****/60/2024-01-01:10-00/5.ts"},
                    MaskCase{"twoAddressesInOneLine", "a=http://h/live/u1/p1/1.ts b=http://x:y@h2/?password=q",
                             "a=http://h/live/****/****/1.ts b=http://****@h2/?password=****"},
                    MaskCase{"plainTextUntouched", "Loaded 12 channels for Sports", "Loaded 12 channels for Sports"},
                    MaskCase{"emailIsNotAnAddress", "contact admin@example.com", "contact admin@example.com"}),
    test::CaseName());

TEST(CredentialMaskTest, RegisteredValuesAreMaskedRawAndPercentEncoded)
{
    CredentialMask mask;
    mask.setSecrets({QStringLiteral("john doe"), QStringLiteral("p@ss&word"), QString()});
    const QString out =
        mask.mask(QStringLiteral("user john doe / enc john%20doe / form john+doe / pw p@ss&word / "
                                 "enc p%40ss%26word / lower p%40ss%26word"));
    for (const char* secret : {"john doe", "john%20doe", "john+doe", "p@ss&word", "p%40ss%26word"}) {
        EXPECT_FALSE(out.contains(QString::fromUtf8(secret))) << secret << " in " << out.toStdString();
    }
    EXPECT_EQ(out.count(QStringLiteral("****")), 6);
}

TEST(CredentialMaskTest, KeptSecretsStayWhenTheSourcesChange)
{
    CredentialMask mask;
    mask.keepSecret(QStringLiteral("plex-token-1"));
    mask.setSecrets({QStringLiteral("source-pw")});
    EXPECT_EQ(mask.mask(QStringLiteral("a plex-token-1 b source-pw")), QStringLiteral("a **** b ****"));
    mask.setSecrets({});
    EXPECT_EQ(mask.mask(QStringLiteral("a plex-token-1 b source-pw")), QStringLiteral("a **** b source-pw"));
}

TEST(CredentialMaskTest, ShortSecretOnlyMaskedAsAWholeToken)
{
    CredentialMask mask;
    mask.setSecrets({QStringLiteral("pass")});
    EXPECT_EQ(mask.mask(QStringLiteral("password=pass; passenger")), QStringLiteral("password=****; passenger"));
}

struct RegisteredCase {
    const char* name;
    QStringList secrets;
    const char* input;
    const char* expected;
};

class RegisteredMaskTest : public testing::TestWithParam<RegisteredCase> {};

// A value under four characters may be an ordinary word of a message: it is hidden only as a whole part of an
// address, where a user or password stands; longer values wherever they stand as a word.
TEST_P(RegisteredMaskTest, ShortValuesOnlyInAddresses)
{
    CredentialMask mask;
    mask.setSecrets(GetParam().secrets);
    EXPECT_EQ(mask.mask(QString::fromUtf8(GetParam().input)).toStdString(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegisteredMaskTest,
    testing::Values(
        RegisteredCase{"shortWordOfAMessageStays", {QStringLiteral("a")}, "Provide a password", "Provide a password"},
        RegisteredCase{"threeCharactersStayInText", {QStringLiteral("abc")}, "user abc failed", "user abc failed"},
        RegisteredCase{
            "fourCharactersAreMaskedAsToday", {QStringLiteral("abcd")}, "user abcd failed", "user **** failed"},
        RegisteredCase{"shortPathSegments",
                       {QStringLiteral("a"), QStringLiteral("b2")},
                       "Provide a password: http://h:8080/a/b2/1234.ts",
                       "Provide a password: http://h:8080/****/****/1234.ts"},
        RegisteredCase{"shortQueryValueOfAnyName",
                       {QStringLiteral("a")},
                       "GET http://h/get.php?user=a&type=m3u#a",
                       "GET http://h/get.php?user=****&type=m3u#a"},
        RegisteredCase{"hostPortAndPartsOfSegmentsStay",
                       {QStringLiteral("h"), QStringLiteral("80"), QStringLiteral("ab")},
                       "http://h:80/ab.ts?x=ab1&h=",
                       "http://h:80/ab.ts?x=ab1&h="},
        RegisteredCase{"shortPercentEncoded",
                       {QString::fromUtf8("\xC3\xA9 ")},
                       "http://h/x?pw=%C3%A9%20&u=%c3%a9%20&f=%C3%A9+",
                       "http://h/x?pw=****&u=****&f=****"},
        RegisteredCase{"shortUserInformation",
                       {QStringLiteral("a"), QStringLiteral("b")},
                       "http://a:b@h/a list",
                       "http://****@h/**** list"}),
    test::CaseName());

// Every line, toast and error text of a window goes through the one masking function.
TEST(CredentialMaskTest, NothingSecretReachesLogErrorOrToast)
{
    glaze::VirtualClock clock;
    Logger logger(clock);
    CredentialMask mask;
    mask.setSecrets({QStringLiteral("alice"), QStringLiteral("Secr3t!")});
    logger.setCredentialMask(&mask);
    QStringList toasts;
    logger.setToastSink([&](const QString& message, int) { toasts << message; });

    const QStringList inputs{
        QStringLiteral("http://srv:8080/player_api.php?username=alice&password=Secr3t%21&action=get_live_streams"),
        QStringLiteral("https://alice:Secr3t!@srv/playlist.m3u"),
        QStringLiteral("http://srv/live/alice/Secr3t!/42.ts"),
        QStringLiteral("login failed for alice with Secr3t!"),
    };
    test::StdoutCapture out;
    for (const QString& input : inputs) {
        logger.logI(input);
        logger.logW(input, QStringLiteral("NET"));
        logger.logE(QStringLiteral("SocketException? no: ") + input);
        ErrorHandler::handleTestError(logger, input);
        util::showToastShort(logger, input);
    }
    const QString printed = out.take();
    EXPECT_FALSE(printed.isEmpty());
    for (const QString& text : QStringList{printed, toasts.join(u'\n')}) {
        for (const char* secret : {"alice", "Secr3t", "Secr3t%21"}) {
            EXPECT_FALSE(text.contains(QString::fromUtf8(secret))) << secret << " leaked in:\n" << text.toStdString();
        }
    }
    EXPECT_EQ(toasts.size(), inputs.size() * 3);
}

}  // namespace
}  // namespace korvid
