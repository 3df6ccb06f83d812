#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace shengxia::testing {

struct CertificateFiles {
  std::filesystem::path certificate;  // PEM certificate
  std::filesystem::path private_key;  // PEM private key, unencrypted
  std::filesystem::path combined;     // the certificate followed by the key, in one file
};

namespace self_signed_detail {

struct Free {
  void operator()(X509* certificate) const { X509_free(certificate); }
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
  void operator()(BIO* bio) const { BIO_free_all(bio); }
  void operator()(X509_EXTENSION* extension) const { X509_EXTENSION_free(extension); }
};

template <typename T>
using Owned = std::unique_ptr<T, Free>;

// Adds the extension `nid` with `value` (OpenSSL's configuration form) to
// `certificate`, as issued by `issuer` (the certificate itself when null).
inline bool AddExtension(X509* certificate, int nid, const char* value, X509* issuer = nullptr) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer != nullptr ? issuer : certificate, certificate, nullptr, nullptr,
                 0);
  const Owned<X509_EXTENSION> extension(
      X509V3_EXT_conf_nid(nullptr, &context, nid, const_cast<char*>(value)));
  return extension && X509_add_ext(certificate, extension.get(), -1) == 1;
}

inline bool WritePem(const std::filesystem::path& path, X509* certificate, EVP_PKEY* key) {
  const Owned<BIO> file(BIO_new_file(path.c_str(), "w"));
  if (!file) {
    return false;
  }
  if (certificate != nullptr && PEM_write_bio_X509(file.get(), certificate) != 1) {
    return false;
  }
  if (key != nullptr &&
      PEM_write_bio_PrivateKey(file.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    return false;
  }
  return BIO_flush(file.get()) == 1;
}

}  // namespace self_signed_detail

// Makes a new P-256 key and a self-signed certificate for it, issued to
// and naming "127.0.0.1" and "localhost" as subject alternative names,
// valid from an hour ago for a day, and writes them into `folder` as
// cert.pem, key.pem and combined.pem. The same certificate serves a TLS
// test server and, being self-signed, can also be its own authority for
// client certificates. nullopt when OpenSSL or a write fails.
inline std::optional<CertificateFiles> WriteSelfSignedCertificate(
    const std::filesystem::path& folder) {
  using self_signed_detail::AddExtension;
  using self_signed_detail::Owned;
  using self_signed_detail::WritePem;

  const Owned<EVP_PKEY> key(EVP_EC_gen("P-256"));
  const Owned<X509> certificate(X509_new());
  if (!key || !certificate) {
    return std::nullopt;
  }
  X509* const x509 = certificate.get();
  X509_NAME* const name = X509_get_subject_name(x509);
  const bool built =
      X509_set_version(x509, 2) == 1 &&  // version 3: extensions follow
      ASN1_INTEGER_set(X509_get_serialNumber(x509), 1) == 1 &&
      X509_gmtime_adj(X509_getm_notBefore(x509), -3600) != nullptr &&
      X509_gmtime_adj(X509_getm_notAfter(x509), 24 * 3600) != nullptr &&
      X509_set_pubkey(x509, key.get()) == 1 &&
      X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                 reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                                 0) == 1 &&
      X509_set_issuer_name(x509, name) == 1 &&
      AddExtension(x509, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") &&
      X509_sign(x509, key.get(), EVP_sha256()) > 0;
  if (!built) {
    return std::nullopt;
  }
  CertificateFiles files{folder / "cert.pem", folder / "key.pem", folder / "combined.pem"};
  if (!WritePem(files.certificate, x509, nullptr) || !WritePem(files.private_key, nullptr, key.get()) ||
      !WritePem(files.combined, x509, key.get())) {
    return std::nullopt;
  }
  return files;
}

}  // namespace shengxia::testing
