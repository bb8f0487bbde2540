/*
 * Protects secrets on their way over the session bus with OpenSSL, or passes them through
 * unchanged when there are no keys. A null keys_ is the one switch between the two modes, and the
 * methods branch on it first. With keys the order matters: agreement() makes our key pair,
 * publicKey() gives what the service needs, agree() turns the service's answer into the session
 * key, and until that succeeds seal() and open() refuse to work. Failures come back as empty or
 * false results, not as exceptions of this code.
 */
#include "app/secrets/secret_service_transfer.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/dh.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>

#include <array>

namespace ls {
namespace {

// Ties an OpenSSL free function to unique_ptr at compile time, so that each early return below
// releases what was made so far.
template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* pointer) const { Free(pointer); }
};
using Bignum = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
using Pkey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using PkeyContext = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using ParamBuilder = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM, OSSL_PARAM_free>>;
using Kdf = std::unique_ptr<EVP_KDF, Deleter<EVP_KDF, EVP_KDF_free>>;
using KdfContext = std::unique_ptr<EVP_KDF_CTX, Deleter<EVP_KDF_CTX, EVP_KDF_CTX_free>>;
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, Deleter<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>>;

constexpr int kKeyBytes = 16;
constexpr int kBlockBytes = 16;
// 1024 bits / 8: the length of the prime, and so the longest public value and the padded length of
// the shared one.
constexpr int kPrimeBytes = 128;

// A DH key over the group (the second Oakley group, generator 2): parameters alone, or with the
// public value given.
Pkey groupKey(const BIGNUM* publicValue) {
  // A null argument makes OpenSSL allocate the number, which is then ours to free.
  const Bignum prime(BN_get_rfc2409_prime_1024(nullptr));
  const Bignum generator(BN_new());
  if (!prime || !generator || !BN_set_word(generator.get(), 2)) return nullptr;
  const ParamBuilder builder(OSSL_PARAM_BLD_new());
  // The builder keeps pointers to these numbers and reads them in OSSL_PARAM_BLD_to_param, so
  // prime, generator and publicValue must live until then.
  if (!builder || !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_FFC_P, prime.get()) ||
      !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_FFC_G, generator.get()) ||
      (publicValue && !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, publicValue))) {
    return nullptr;
  }
  const Params params(OSSL_PARAM_BLD_to_param(builder.get()));
  const PkeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr));
  EVP_PKEY* key = nullptr;
  // The selection must match what was pushed: with a public value the result can serve as a peer,
  // without one it is the template that agreement() generates a key from.
  if (!params || !context || EVP_PKEY_fromdata_init(context.get()) <= 0 ||
      EVP_PKEY_fromdata(context.get(), &key, publicValue ? EVP_PKEY_PUBLIC_KEY : EVP_PKEY_KEY_PARAMETERS,
                        params.get()) <= 0) {
    return nullptr;
  }
  return Pkey(key);
}

// Big-endian without leading zero bytes, so a public value can come out shorter than 128 bytes;
// agree() accepts such short values from the service too.
QByteArray bytesOf(const BIGNUM* number) {
  QByteArray bytes(BN_num_bytes(number), '\0');
  BN_bn2bin(number, reinterpret_cast<unsigned char*>(bytes.data()));
  return bytes;
}

}  // namespace

struct SecretServiceTransfer::Keys {
  Pkey own;
  std::array<unsigned char, kKeyBytes> sessionKey{};
  // Set by agree() alone; while it is false sessionKey is no usable key.
  bool agreed = false;
};

SecretServiceTransfer::SecretServiceTransfer(std::unique_ptr<Keys> keys) : keys_(std::move(keys)) {}
// Defaulted here and not in the header because unique_ptr needs the complete Keys to destroy it. A
// moved-from object has null keys_, which reads as the plain mode, so it must not be used again.
SecretServiceTransfer::SecretServiceTransfer(SecretServiceTransfer&&) noexcept = default;
SecretServiceTransfer& SecretServiceTransfer::operator=(SecretServiceTransfer&&) noexcept = default;
SecretServiceTransfer::~SecretServiceTransfer() {
  // OPENSSL_cleanse is not optimised away as a plain memset before a free may be. The null check
  // covers the plain mode and moved-from objects.
  if (keys_) OPENSSL_cleanse(keys_->sessionKey.data(), keys_->sessionKey.size());
}

std::optional<SecretServiceTransfer> SecretServiceTransfer::agreement() {
  const Pkey group = groupKey(nullptr);
  if (!group) return std::nullopt;
  const PkeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, group.get(), nullptr));
  EVP_PKEY* own = nullptr;
  if (!context || EVP_PKEY_keygen_init(context.get()) <= 0 || EVP_PKEY_generate(context.get(), &own) <= 0) {
    return std::nullopt;
  }
  auto keys = std::make_unique<Keys>();
  keys->own.reset(own);
  return SecretServiceTransfer(std::move(keys));
}

SecretServiceTransfer SecretServiceTransfer::plain() { return SecretServiceTransfer(nullptr); }

const char* SecretServiceTransfer::algorithm() const {
  return keys_ ? "dh-ietf1024-sha256-aes128-cbc-pkcs7" : "plain";
}

QByteArray SecretServiceTransfer::publicKey() const {
  if (!keys_) return {};
  // Starting from null makes OpenSSL allocate the number; the Bignum below takes it over and frees
  // it.
  BIGNUM* value = nullptr;
  if (!EVP_PKEY_get_bn_param(keys_->own.get(), OSSL_PKEY_PARAM_PUB_KEY, &value)) return {};
  const Bignum owned(value);
  return bytesOf(owned.get());
}

// In the clear there is nothing to agree on, so any input succeeds. Otherwise both sides compute
// the same Diffie-Hellman value, ours from our private key and the service's public one, and HKDF
// shortens its 128 bytes to the 16 of the AES key.
bool SecretServiceTransfer::agree(const QByteArray& servicePublicKey) {
  if (!keys_) return true;
  if (servicePublicKey.isEmpty() || servicePublicKey.size() > kPrimeBytes) return false;
  const Bignum value(BN_bin2bn(reinterpret_cast<const unsigned char*>(servicePublicKey.constData()),
                               static_cast<int>(servicePublicKey.size()), nullptr));
  const Pkey peer = value ? groupKey(value.get()) : nullptr;
  const PkeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, keys_->own.get(), nullptr));
  // Without the padding OpenSSL drops leading zero bytes: a value with one zero byte in front
  // would come out 127 bytes long and fail the length check below.
  if (!peer || !context || EVP_PKEY_derive_init(context.get()) <= 0 ||
      EVP_PKEY_CTX_set_dh_pad(context.get(), 1) <= 0 || EVP_PKEY_derive_set_peer(context.get(), peer.get()) <= 0) {
    return false;
  }
  // The shared value padded to the prime's length, as the service computes it.
  std::array<unsigned char, kPrimeBytes> shared{};
  // Goes in as the buffer's capacity and comes back as the number of bytes written.
  std::size_t sharedLength = shared.size();
  if (EVP_PKEY_derive(context.get(), shared.data(), &sharedLength) <= 0 || sharedLength != shared.size()) {
    OPENSSL_cleanse(shared.data(), shared.size());
    return false;
  }
  const Kdf kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
  const KdfContext derivation(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr);
  char digest[] = "SHA256";
  // The length 0 lets OpenSSL measure the digest's name itself. The array points into digest and
  // shared, so shared may be wiped only after the derivation.
  const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
                               OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, shared.data(), shared.size()),
                               OSSL_PARAM_construct_end()};
  const bool derived =
      derivation && EVP_KDF_derive(derivation.get(), keys_->sessionKey.data(), keys_->sessionKey.size(), params) > 0;
  OPENSSL_cleanse(shared.data(), shared.size());
  // A derivation that fails also withdraws an earlier agreement, since sessionKey may have been
  // overwritten.
  keys_->agreed = derived;
  return derived;
}

SecretServiceTransfer::Sealed SecretServiceTransfer::seal(const QByteArray& secret) const {
  if (!keys_) return {{}, secret};
  // An empty value is the sign of failure here: even an empty secret seals to one full block of 16
  // bytes.
  if (!keys_->agreed) return {};
  QByteArray iv(kBlockBytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(iv.data()), kBlockBytes) != 1) return {};
  const CipherContext context(EVP_CIPHER_CTX_new());
  // PKCS#7 adds 1 to 16 bytes, so one extra block is enough. A 20-byte secret gets a buffer of 36,
  // of which 16 + 16 = 32 are used; a 16-byte one fills all 32.
  QByteArray sealed(secret.size() + kBlockBytes, '\0');
  int written = 0;
  int last = 0;
  if (!context ||
      EVP_EncryptInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, keys_->sessionKey.data(),
                         reinterpret_cast<const unsigned char*>(iv.constData())) != 1 ||
      EVP_EncryptUpdate(context.get(), reinterpret_cast<unsigned char*>(sealed.data()), &written,
                        reinterpret_cast<const unsigned char*>(secret.constData()), static_cast<int>(secret.size())) != 1 ||
      EVP_EncryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(sealed.data()) + written, &last) != 1) {
    return {};
  }
  sealed.truncate(written + last);
  return {iv, sealed};
}

std::optional<QByteArray> SecretServiceTransfer::open(const Sealed& sealed) const {
  if (!keys_) return sealed.value;
  // CBC output is whole blocks and at least one, so any other length is turned away before
  // decrypting.
  if (!keys_->agreed || sealed.parameters.size() != kBlockBytes || sealed.value.isEmpty() ||
      sealed.value.size() % kBlockBytes != 0) {
    return std::nullopt;
  }
  const CipherContext context(EVP_CIPHER_CTX_new());
  QByteArray plain(sealed.value.size(), '\0');
  int written = 0;
  int last = 0;
  if (!context ||
      EVP_DecryptInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, keys_->sessionKey.data(),
                         reinterpret_cast<const unsigned char*>(sealed.parameters.constData())) != 1 ||
      EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(plain.data()), &written,
                        reinterpret_cast<const unsigned char*>(sealed.value.constData()),
                        static_cast<int>(sealed.value.size())) != 1 ||
      EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(plain.data()) + written, &last) != 1) {
    return std::nullopt;
  }
  // Drops the room the padding took: 32 sealed bytes of a 20-byte secret give 16 from the update
  // and 4 from the final step, which also checks the padding.
  plain.truncate(written + last);
  return plain;
}

}  // namespace ls
