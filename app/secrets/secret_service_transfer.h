#pragma once

// How a secret crosses the session bus to and from the Secret Service: sealed under a key agreed
// with the service for the one session ("dh-ietf1024-sha256-aes128-cbc-pkcs7": Diffie-Hellman over
// the 1024-bit MODP group of RFC 2409, HKDF-SHA256 without salt or info, AES-128-CBC with PKCS#7
// padding and a fresh random IV per secret), as the desktop's own keyring library does; in the
// clear ("plain") only with a service that offers nothing else.

#include <QByteArray>

#include <memory>
#include <optional>

namespace ls {

class SecretServiceTransfer {
 public:
  struct Sealed {
    QByteArray parameters;  // the IV; empty in the clear
    QByteArray value;
  };

  // A key pair of ours for the agreement; nothing when OpenSSL cannot make one.
  static std::optional<SecretServiceTransfer> agreement();
  // Secrets in the clear, for a service that refuses the agreement.
  static SecretServiceTransfer plain();

  SecretServiceTransfer(SecretServiceTransfer&&) noexcept;
  SecretServiceTransfer& operator=(SecretServiceTransfer&&) noexcept;
  ~SecretServiceTransfer();

  // The algorithm's name and our public key (big-endian, what OpenSession takes as its input).
  const char* algorithm() const;
  QByteArray publicKey() const;
  // Derives the session key from the service's public key; false when it is no valid key.
  bool agree(const QByteArray& servicePublicKey);

  Sealed seal(const QByteArray& secret) const;
  // Nothing when the sealed value does not open under the session key.
  std::optional<QByteArray> open(const Sealed& sealed) const;

 private:
  struct Keys;
  explicit SecretServiceTransfer(std::unique_ptr<Keys> keys);
  std::unique_ptr<Keys> keys_;  // null in the clear
};

}  // namespace ls
