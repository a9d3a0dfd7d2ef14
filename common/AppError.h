#pragma once

#include <QString>
#include <stdexcept>

// The one family of exceptions in the program. Each carries the text a user reads in the
// application's default error report.
class AppError : public std::runtime_error
{
public:
    explicit AppError(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Raised by the database client: "component: message", or the engine's message alone for
// connection errors.
class DatabaseError : public AppError
{
public:
    using AppError::AppError;
};

// A value that does not convert to the type asked for (a date text, an integer field).
class ConversionError : public AppError
{
public:
    using AppError::AppError;
};

// The registry layer: a value of the wrong type, or a hive file that cannot be read.
class RegistryError : public AppError
{
public:
    using AppError::AppError;
};
