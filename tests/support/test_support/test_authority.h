#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "test_support/self_signed_certificate.h"

namespace shengxia::testing {

struct AuthorityFiles {
  std::filesystem::path authority;    // the authority's PEM certificate, to be trusted
  std::filesystem::path certificate;  // the server's PEM certificate, issued by the authority
  std::filesystem::path private_key;  // the server's PEM key
};

// Makes a test certificate authority (its own key, a self-signed CA
// certificate) and a server certificate it issues for `subject_names`
// (the subject alternative names in OpenSSL's form, such as
// "IP:127.0.0.1,DNS:localhost"), valid from an hour ago for a day, and
// writes them into `folder` as authority.pem, server.pem and
// server-key.pem. A client that trusts authority.pem accepts the server
// when it is reached under one of those names. nullopt when OpenSSL or a
// write fails.
inline std::optional<AuthorityFiles> WriteTestAuthority(const std::filesystem::path& folder,
                                                        const std::string& subject_names) {
  using self_signed_detail::Owned;
  using self_signed_detail::WritePem;

  const auto add_extension = [](X509* certificate, X509* issuer, int nid, const char* value) {
    return self_signed_detail::AddExtension(certificate, nid, value, issuer);
  };
  const auto fill = [](X509* certificate, EVP_PKEY* key, long serial, const char* common_name) {
    X509_NAME* const name = X509_get_subject_name(certificate);
    return X509_set_version(certificate, 2) == 1 &&
           ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial) == 1 &&
           X509_gmtime_adj(X509_getm_notBefore(certificate), -3600) != nullptr &&
           X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600) != nullptr &&
           X509_set_pubkey(certificate, key) == 1 &&
           X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                      reinterpret_cast<const unsigned char*>(common_name), -1, -1,
                                      0) == 1;
  };

  const Owned<EVP_PKEY> authority_key(EVP_EC_gen("P-256"));
  const Owned<X509> authority(X509_new());
  const Owned<EVP_PKEY> server_key(EVP_EC_gen("P-256"));
  const Owned<X509> server(X509_new());
  if (!authority_key || !authority || !server_key || !server) {
    return std::nullopt;
  }
  const bool authority_built =
      fill(authority.get(), authority_key.get(), 1, "Shengxia Test Authority") &&
      X509_set_issuer_name(authority.get(), X509_get_subject_name(authority.get())) == 1 &&
      add_extension(authority.get(), authority.get(), NID_basic_constraints, "critical,CA:TRUE") &&
      add_extension(authority.get(), authority.get(), NID_key_usage,
                    "critical,keyCertSign,cRLSign") &&
      add_extension(authority.get(), authority.get(), NID_subject_key_identifier, "hash") &&
      X509_sign(authority.get(), authority_key.get(), EVP_sha256()) > 0;
  const bool server_built =
      authority_built && fill(server.get(), server_key.get(), 2, "shengxia test server") &&
      X509_set_issuer_name(server.get(), X509_get_subject_name(authority.get())) == 1 &&
      add_extension(server.get(), authority.get(), NID_basic_constraints, "CA:FALSE") &&
      add_extension(server.get(), authority.get(), NID_ext_key_usage, "serverAuth") &&
      add_extension(server.get(), authority.get(), NID_authority_key_identifier, "keyid:always") &&
      add_extension(server.get(), authority.get(), NID_subject_alt_name, subject_names.c_str()) &&
      X509_sign(server.get(), authority_key.get(), EVP_sha256()) > 0;
  if (!server_built) {
    return std::nullopt;
  }
  AuthorityFiles files{folder / "authority.pem", folder / "server.pem", folder / "server-key.pem"};
  if (!WritePem(files.authority, authority.get(), nullptr) ||
      !WritePem(files.certificate, server.get(), nullptr) ||
      !WritePem(files.private_key, nullptr, server_key.get())) {
    return std::nullopt;
  }
  return files;
}

}  // namespace shengxia::testing
