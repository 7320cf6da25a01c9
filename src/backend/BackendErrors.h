#pragma once
// The failures of backend calls. Transport failures are HttpFailure
// (HttpTypes.h); these are the ones of the REST client and its records.

#include <QString>

#include <exception>
#include <stdexcept>
#include <string>

namespace tarvex {

// A failed account call: a short error code ("qr_not_supported") or
// "HTTP <status>: <body>", with the HTTP status.
class ApiException : public std::exception {
public:
    ApiException(QString message, int status);
    const QString& message() const noexcept { return message_; }
    int status() const noexcept { return status_; }
    // "ApiException(<status>): <message>"
    QString toString() const;
    const char* what() const noexcept override { return what_.c_str(); }

private:
    QString message_;
    int status_;
    std::string what_;
};

// A failure of sign-in or of the tokens: a short error code with the HTTP status.
class AuthException : public std::exception {
public:
    AuthException(QString code, int status);
    const QString& code() const noexcept { return code_; }
    int status() const noexcept { return status_; }
    // "AuthException(<code>, <status>)"
    QString toString() const;
    const char* what() const noexcept override { return what_.c_str(); }

private:
    QString code_;
    int status_;
    std::string what_;
};

// A reply whose body is not JSON, or a time text that is not ISO 8601.
class FormatFailure : public std::runtime_error {
public:
    explicit FormatFailure(const std::string& what) : std::runtime_error(what) {}
};

// A record key that is missing or has another type than its record needs.
class TypeFailure : public std::runtime_error {
public:
    TypeFailure(std::string key, const std::string& what)
        : std::runtime_error(what), key_(std::move(key)) {}
    const std::string& key() const noexcept { return key_; }

private:
    std::string key_;
};

} // namespace tarvex
