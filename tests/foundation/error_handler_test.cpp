#include "app/foundation/classified_error.h"
#include "app/foundation/error_handler.h"
#include "app/foundation/log/logger.h"
#include "glaze/clock.h"
#include "tests/foundation/stdout_capture.h"

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace korvid {
namespace {

struct FormatCase {
    const char* name;
    const char* input;
    const char* expected;
};

class FormatErrorMessageTest : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatErrorMessageTest, MapsToUserText)
{
    EXPECT_EQ(ErrorHandler::formatErrorMessage(QString::fromUtf8(GetParam().input)),
              QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatErrorMessageTest,
    testing::Values(FormatCase{"socket", "SocketException: Connection refused",
                               "Network connection error - check your internet connection."},
                    FormatCase{"format", "FormatException: bad", "Invalid data format received."},
                    FormatCase{"nullCheck", "Null check operator used", "Unexpected data format - please try again."},
                    FormatCase{"socketWinsOverFormat", "FormatException in SocketException",
                               "Network connection error - check your internet connection."},
                    FormatCase{"prefixesRemoved", "Exception: Error: word", "word"},
                    FormatCase{"everyOccurrenceRemoved", "Error: a Exception: b Error: c", "a b c"},
                    FormatCase{"empty", "", ""}),
    test::CaseName());

class FormatProviderErrorTest : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatProviderErrorTest, MapsToUserText)
{
    EXPECT_EQ(ErrorHandler::formatProviderError(QString::fromUtf8(GetParam().input)),
              QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatProviderErrorTest,
    testing::Values(FormatCase{"auth", "Invalid statusCode: 511",
                               "Invalid username or password, authentication failed."},
                    FormatCase{"notFound", "HttpException: Invalid statusCode: 404, uri",
                               "Invalid URL - Not Found 404 error, check your URL."},
                    FormatCase{"forbiddenBeforeTimeout", "Invalid statusCode: 403 after timeout",
                               "Access forbidden - check your credentials."},
                    FormatCase{"server", "Invalid statusCode: 500", "Server error - try again later."},
                    FormatCase{"refused", "Connection refused", "Connection failed - check your network and URL."},
                    FormatCase{"failed", "Connection failed", "Connection failed - check your network and URL."},
                    FormatCase{"timeoutLower", "request timeout", "Request timed out - check your connection."},
                    FormatCase{"timeoutUpper", "TimeoutException", "Request timed out - check your connection."},
                    FormatCase{"caseSensitive", "CONNECTION REFUSED", "CONNECTION REFUSED"},
                    FormatCase{"unchanged", "odd failure", "odd failure"}, FormatCase{"empty", "", ""}),
    test::CaseName());

struct KindCase {
    const char* name;
    ClassifiedError error;
    const char* expected;
};

class ProviderErrorKindTest : public testing::TestWithParam<KindCase> {};

// A failed source test that knows its kind says what to do by that kind: the digits or words quoted in its text
// decide nothing.
TEST_P(ProviderErrorKindTest, ToastSaysWhatToDoByTheKind)
{
    glaze::VirtualClock clock;
    Logger logger(clock);
    QStringList toasts;
    logger.setToastSink([&](const QString& message, int) { toasts << message; });
    test::StdoutCapture out;
    ErrorHandler::handleTestError(logger, GetParam().error);
    EXPECT_TRUE(
        out.take().startsWith(QStringLiteral("Error testing XStream: ") + QString::fromUtf8(GetParam().error.what())));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("Failed to test XStream: ") + QString::fromUtf8(GetParam().expected)});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProviderErrorKindTest,
    testing::Values(
        KindCase{"RefusedLogin", ClassifiedError(ErrorKind::httpStatus, QStringLiteral("Invalid statusCode: 511"), 511),
                 "Invalid username or password, authentication failed."},
        KindCase{"StatusOnlyInTheKind", ClassifiedError(ErrorKind::httpStatus, QStringLiteral("Forbidden"), 403),
                 "Access forbidden - check your credentials."},
        KindCase{"StatusWithoutARule",
                 ClassifiedError(ErrorKind::httpStatus, QStringLiteral("Invalid statusCode: 502"), 502),
                 "The server answered with an error (HTTP 502): try again later."},
        KindCase{"NetworkFailure", ClassifiedError(ErrorKind::network, QStringLiteral("Host unreachable")),
                 "Connection failed - check your network and URL."},
        KindCase{"NetworkTimeOut", ClassifiedError(ErrorKind::network, QStringLiteral("Socket operation timeout")),
                 "Request timed out - check your connection."},
        KindCase{"UnreadableReplyQuotingAStatus",
                 ClassifiedError(ErrorKind::badReply, QStringLiteral("bad JSON near \"Invalid statusCode: 404\"")),
                 "The server's answer could not be read: check the server address and try again."}),
    test::CaseName());

TEST(ErrorHandlerTest, TestErrorPrintsAndToastsProviderText)
{
    glaze::VirtualClock clock;
    Logger logger(clock);
    QStringList toasts;
    logger.setToastSink([&](const QString& message, int) { toasts << message; });
    test::StdoutCapture out;
    ErrorHandler::handleTestError(logger, std::runtime_error("Invalid statusCode: 511"));
    EXPECT_TRUE(out.take().startsWith(QStringLiteral("Error testing XStream: Invalid statusCode: 511\n")));
    EXPECT_EQ(
        toasts,
        QStringList{QStringLiteral("Failed to test XStream: Invalid username or password, authentication failed.")});
}

}  // namespace
}  // namespace korvid
