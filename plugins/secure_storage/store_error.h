#pragma once

#include <QString>

#include <stdexcept>

namespace plugins {

// A failure of the encrypted store. Its text names what went wrong, never a stored value.
class StoreError : public std::runtime_error {
public:
    explicit StoreError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// The store file exists but cannot be decrypted with the key it names: tampered, damaged, or its
// key is gone. Unlike other failures this one does not pass by waiting.
class StoreUnreadableError : public StoreError {
public:
    using StoreError::StoreError;
};

} // namespace plugins
