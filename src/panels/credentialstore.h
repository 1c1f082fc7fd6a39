#pragma once

#include <QString>

// Where the supplier credentials that the preferences edit are kept. The window hands the
// secrets store; the dialog code never sees how values are protected, and never logs them.
class CredentialStore
{
public:
    virtual ~CredentialStore() = default;
    // The stored value; empty when there is none.
    virtual QString value(const QString& name) const = 0;
    // A value that is blank after trimming removes the credential.
    virtual void setValue(const QString& name, const QString& value) = 0;
};
