#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace tg::test {

/**
 * A tiny HTTP/1.1 server on 127.0.0.1 for the update tests: each request
 * path gets a fixed response and the connection is closed after it. Paths
 * without a response get a 404; with `silent` set, requests get no answer
 * at all (a server that hangs).
 */
class LoopbackServer : public QObject
{
public:
    LoopbackServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            }
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
    }

    /// A 200 answer with the body.
    void page(const QString &path, const QByteArray &body) { respond(path, "200 OK", {}, body); }
    /// A redirect to location.
    void redirect(const QString &path, const QByteArray &location)
    {
        respond(path, "302 Found", "Location: " + location + "\r\n", {});
    }
    void respond(const QString &path, const QByteArray &status, const QByteArray &headers,
                 const QByteArray &body)
    {
        m_responses[path] = "HTTP/1.1 " + status + "\r\n" + headers +
                            "Content-Length: " + QByteArray::number(body.size()) +
                            "\r\nConnection: close\r\n\r\n" + body;
    }

    bool silent = false;
    /// Request paths in the order they came.
    QStringList requests;

private:
    void serve(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
        const QString path = requestLine.size() >= 2 ? QString::fromLatin1(requestLine[1]) : QString();
        requests << path;
        buffer.clear();
        if (silent)
            return;
        socket->write(m_responses.value(
            path, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"));
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QMap<QString, QByteArray> m_responses;
    QMap<QTcpSocket *, QByteArray> m_buffers;
};

} // namespace tg::test
