#pragma once

#include <QString>

#include <exception>

namespace korvid {

class Logger;
struct AppError;

// Turns error texts into short messages for the user and shows them as long toasts. GUI thread only (the
// toast belongs to the window); the format functions are pure and may be used anywhere.
class ErrorHandler {
public:
    // Prints "Error: <text>" (or "Error in <context>: <text>") and toasts formatErrorMessage(text) for 5 s.
    static void handleError(const Logger& logger, const QString& text, const QString& context = {});
    // Prints "Error testing XStream: <text>" and toasts "Failed to test XStream: " + formatProviderError(text).
    static void handleTestError(const Logger& logger, const QString& errorText);
    // The same; an error that carries its kind is formatted by that kind, not by words found in its text.
    static void handleTestError(const Logger& logger, const std::exception& error);

    static QString formatErrorMessage(const QString& text);
    static QString formatProviderError(const QString& text);
    // By the error's kind: an HTTP status gets its rule's message (511, 404, 403, 500) or else says to try again
    // later; a network failure says to check the connection; an unreadable answer says to check the address. An
    // error without a kind is judged by its text as above.
    static QString formatProviderError(const AppError& error);
};

}  // namespace korvid
