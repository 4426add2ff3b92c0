#include "app/shell/error_reporter.h"

namespace korvid::shell {

void ErrorReporter::sendErrMsg(const QString& text)
{
    if (text.isEmpty() || (!_sent.isEmpty() && _sent.last() == text))
        return;
    _sent << text;
}

}  // namespace korvid::shell
