#include "app/widgets/device_check.h"

#include "app/foundation/log/logger.h"

#include "glaze/method_channel.h"

#include <stdexcept>

namespace korvid::util {

namespace {

QString operatingSystemText(const glaze::MethodReply& reply)
{
    if (reply.kind == glaze::MethodReply::Kind::NotImplemented)
        throw std::runtime_error("checkOS is not implemented by the host");
    if (!reply.isSuccess())
        throw std::runtime_error(QStringLiteral("%1: %2").arg(reply.errorCode, reply.errorMessage).toStdString());
    if (!reply.result.isString())
        throw std::runtime_error("checkOS answered without a text");
    return reply.result.string();
}

}  // namespace

QCoro::Task<QString> checkOs(glaze::MethodChannel& channel, const Logger& log)
{
    try {
        // Built before the wait: GCC 12 cannot keep a braced temporary inside a co_await operand.
        glaze::Value arguments = glaze::ValueMap{{QStringLiteral("a"), QStringLiteral("b")}};
        auto calling = channel.call(QStringLiteral("checkOS"), std::move(arguments));
        const glaze::MethodReply reply = co_await std::move(calling);
        co_return operatingSystemText(reply);
    } catch (const std::exception& error) {
        // A wait abandoned (the window is going) is no std::exception: it unwinds past here, where the log may be gone.
        log.logI(QStringLiteral("exception: ") + QString::fromUtf8(error.what()));
    }
    co_return QString();
}

QCoro::Task<bool> hasUsableHamburgerButton(glaze::MethodChannel& channel, const Logger& log)
{
    const QString system = co_await checkOs(channel, log);
    log.logI(QStringLiteral("Device running on: ") + system);
    co_return system.contains(u"Amazon") || system.contains(u"AFTN");
}

}  // namespace korvid::util
