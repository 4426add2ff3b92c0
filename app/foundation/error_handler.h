#pragma once

#include <QString>

#include <exception>

namespace korvid {

class Logger;

// Turns error texts into short messages for the user and shows them as long toasts. GUI thread only (the
// toast belongs to the window); the format functions are pure and may be used anywhere.
class ErrorHandler {
public:
    // Prints "Error: <text>" (or "Error in <context>: <text>") and toasts formatErrorMessage(text) for 5 s.
    static void handleError(const Logger& logger, const QString& text, const QString& context = {});
    // Prints "Error testing XStream: <text>" and toasts "Failed to test XStream: " + formatProviderError(text).
    static void handleTestError(const Logger& logger, const QString& errorText);
    static void handleTestError(const Logger& logger, const std::exception& error);

    static QString formatErrorMessage(const QString& text);
    static QString formatProviderError(const QString& text);
};

}  // namespace korvid
