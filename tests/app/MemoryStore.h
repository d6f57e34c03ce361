/*
 * Gives tests a CredentialStore kept in a hash: it is registered on construction and unregistered
 * on destruction, and isAvailable imitates a missing store.
 */
#pragma once

#include "session/Settings.h"

#include <QHash>

// A credential store in memory, installed for its lifetime.
class MemoryStore : public CredentialStore
{
public:
    MemoryStore() { CredentialStore::install(this); }
    ~MemoryStore() override { CredentialStore::install(nullptr); }

    bool isAvailable = true;
    QHash<QString, QString> passwords;

    bool available() override { return isAvailable; }
    QString read(const QString &user) override { return passwords.value(user); }
    bool write(const QString &user, const QString &password) override
    {
        // An unavailable store refuses the write and leaves passwords unchanged.
        if (!isAvailable)
            return false;
        passwords.insert(user, password);
        return true;
    }
    void remove(const QString &user) override { passwords.remove(user); }
};
