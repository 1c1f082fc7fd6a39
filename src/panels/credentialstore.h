#pragma once

#include <QString>

#include <optional>

// Where the supplier credentials that the preferences edit are kept. The window hands the
// secrets store; the dialog code never sees how values are protected, and never logs them.
class CredentialStore
{
public:
    virtual ~CredentialStore() = default;
    // The stored value; empty when there is none, nothing when there is one that cannot be read
    // now (it is kept in a keyring that did not answer).
    virtual std::optional<QString> value(const QString& name) const = 0;
    // A value that is blank after trimming removes the credential. False, with why in `error`
    // (never the value), when the value could not be kept.
    virtual bool setValue(const QString& name, const QString& value, QString* error) = 0;
};
