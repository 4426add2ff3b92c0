// The form model's shown values and the forms' address check.
#include "app/onboarding/form_model.h"
#include "app/onboarding/form_url.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

namespace korvid::onboarding {
namespace {

// Checks the form code that needs no window: how a model row is turned into display text, how
// checkbox text is read, the order of the rows, and which addresses validateFormUrl accepts. The
// models are filled through setValue and read back through valueOf, shownValue or isTicked, so a
// masked display can be compared with the untouched stored value.
struct ShownCase {
    const char* name;
    const char* key;  // a row of the M3U or Xtream model
    const char* value;
    const char* shown;
};

class ShownValue : public testing::TestWithParam<ShownCase> {};

TEST_P(ShownValue, MasksSecretsAndPasswordQueries)
{
    const ShownCase& c = GetParam();
    // Of the keys in the table only "password" is looked up in the Xtream model; the others use
    // the M3U model. A new case must name a key its model has, because the result of find() is
    // dereferenced below.
    FormModel model = QString::fromLatin1(c.key) == u"password" ? newXstreamAddMap() : newM3uAddMap();
    setValue(model, QString::fromLatin1(c.key), QString::fromUtf8(c.value));
    EXPECT_EQ(shownValue(*model.find(QString::fromLatin1(c.key))), QString::fromUtf8(c.shown));
    EXPECT_EQ(valueOf(model, QString::fromLatin1(c.key)), QString::fromUtf8(c.value)) << "the model keeps it whole";
}

// Masking an address replaces everything after "password=" up to the end, so a trailing "&x=1"
// disappears along with the secret. It applies to the two address rows and not to "name". An empty
// secret shows nothing, which keeps an unset password distinguishable from a set one.
INSTANTIATE_TEST_SUITE_P(Table, ShownValue,
                         testing::Values(ShownCase{"SecretShowsStars", "password", "pw", "********"},
                                         ShownCase{"EmptySecretShowsNothing", "password", "", ""},
                                         ShownCase{"PlaylistPasswordQuery", "m3uUrl",
                                                   "http://h/get.php?username=u&password=secret&x=1",
                                                   "http://h/get.php?username=u&password=****"},
                                         ShownCase{"GuidePasswordQuery", "xmltvUrl", "http://h/x.php?password=secret",
                                                   "http://h/x.php?password=****"},
                                         ShownCase{"PlainAddress", "m3uUrl", "http://h/list.m3u", "http://h/list.m3u"},
                                         ShownCase{"NameIsShownAsItIs", "name", "password=x", "password=x"}),
                         korvid::test::CaseName());

// Only the word true counts, in any of its capitalisations tested here; "yes" reads as not ticked.
TEST(FormModel, ACheckboxHoldingTrueInCapitalsIsTicked)
{
    FormModel model = newM3uAddMap();
    setValue(model, QStringLiteral("enabled"), QStringLiteral("TRUE"));
    EXPECT_TRUE(isTicked(model, QStringLiteral("enabled")));
    setValue(model, QStringLiteral("enabled"), QStringLiteral("yes"));
    EXPECT_FALSE(isTicked(model, QStringLiteral("enabled")));
}

// The key walk over the Xtream form visits its rows in this same order, so moving a key here also
// moves a stop there.
TEST(FormModel, RowsComeInTheirOrder)
{
    EXPECT_EQ(
        newXstreamAddMap().keys(),
        (std::vector<QString>{QStringLiteral("name"), QStringLiteral("url"), QStringLiteral("username"),
                              QStringLiteral("password"), QStringLiteral("isM3u8"), QStringLiteral("isVodEnabled"),
                              QStringLiteral("epgEnabled"), QStringLiteral("filterAdult"), QStringLiteral("enabled"),
                              QStringLiteral("save"), QStringLiteral("test"), QStringLiteral("delete")}));
}

struct UrlCase {
    const char* name;
    const char* value;
    bool valid;
};

class FormUrl : public testing::TestWithParam<UrlCase> {};

TEST_P(FormUrl, AcceptsOnlyBaseAddressesWithAHostAndAPath)
{
    // The second argument is the label placed in the error text: "M3U" gives "Provide a valid M3U
    // URL". An empty optional means the address was accepted.
    const std::optional<QString> error = validateFormUrl(QString::fromUtf8(GetParam().value), QStringLiteral("M3U"));
    EXPECT_EQ(!error.has_value(), GetParam().valid);
    if (error) {
        EXPECT_EQ(*error, QStringLiteral("Provide a valid M3U URL"));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FormUrl,
                         testing::Values(UrlCase{"Empty", "", false}, UrlCase{"SchemeOnly", "http://", false},
                                         UrlCase{"HostPortSlash", "http://127.0.0.1:8080/", true},
                                         UrlCase{"HostPortNoSlash", "http://127.0.0.1:8080", false},
                                         UrlCase{"Https", "https://panel.example/list.m3u", true},
                                         UrlCase{"FileScheme", "file:///etc/passwd", false},
                                         UrlCase{"NoScheme", "panel.example/list.m3u", false},
                                         UrlCase{"Words", "not an address", false}),
                         korvid::test::CaseName());

}  // namespace
}  // namespace korvid::onboarding
