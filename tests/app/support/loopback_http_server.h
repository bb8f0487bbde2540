#pragma once

// A tiny HTTP/1.1 server on 127.0.0.1 for WebEngine tests, served by the test's own event loop:
// each path answers with a fixed response, or never answers ("hang").

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace ls::test {

class LoopbackHttpServer {
 public:
  struct Response {
    int status = 200;
    std::string body;
    std::string extraHeaders;  // "Name: value\r\n" lines
    bool hang = false;
    std::string contentType = "text/html; charset=utf-8";  // empty: no Content-Type header
  };

  LoopbackHttpServer() {
    server_.listen(QHostAddress::LocalHost);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        ++connections_;
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
      }
    });
  }

  void route(const std::string& path, Response response) { routes_[path] = std::move(response); }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + path;
  }
  // Every connection made so far, answered or not.
  int connections() const { return connections_; }
  // The path of every request read so far, in order (a browser may open connections it never uses).
  const std::vector<std::string>& requested() const { return requested_; }

 private:
  void answer(QTcpSocket* socket) {
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    if (!buffer.contains("\r\n\r\n")) return;
    const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
    const std::string path = requestLine.size() > 1 ? requestLine[1].toStdString() : "/";
    buffers_.erase(socket);
    requested_.push_back(path);
    const auto it = routes_.find(path);
    const Response response = it != routes_.end() ? it->second : Response{404, "<p>not found</p>", {}, false};
    if (response.hang) return;
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " X\r\n" +
                       (response.contentType.empty() ? "" : "Content-Type: " + response.contentType + "\r\n") +
                       response.extraHeaders + "Content-Length: " + std::to_string(response.body.size()) +
                       "\r\nConnection: close\r\n\r\n";
    socket->write(QByteArray::fromStdString(head + response.body));
    socket->disconnectFromHost();
  }

  QTcpServer server_;
  std::map<std::string, Response> routes_;
  std::map<QTcpSocket*, QByteArray> buffers_;
  int connections_ = 0;
  std::vector<std::string> requested_;
};

}  // namespace ls::test
