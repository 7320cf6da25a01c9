#pragma once
// Sends bytes through a SOCKS5 listener to an echo peer of its own on
// 127.0.0.1 and reads them back, with plain blocking sockets; meant to run
// on a thread of its own while the test's event loop goes on.

#include <QByteArray>
#include <QString>

namespace tarvex::test {

// The number of bytes that came back through `socksPort` (equal to `size`
// when the relay works), or -1 with `error` set.
qint64 relayThroughSocks(quint16 socksPort, int size, QString* error);

} // namespace tarvex::test
