#pragma once

#include <QTcpServer>

/// A signed-in account for tests of windows that need one, with a web service in this process that answers every
/// request with a plain success and nothing more, so that the profile refresh of the start neither fails nor
/// changes the account. Points the settings' API and room bases at it; the account is forgotten with the object.
class SignedIn
{
public:
    SignedIn();
    ~SignedIn();
    SignedIn(const SignedIn &) = delete;
    SignedIn &operator=(const SignedIn &) = delete;

private:
    QTcpServer m_server;
};
