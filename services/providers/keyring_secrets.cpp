// Provider keys in the desktop's Secret Service, through libsecret. Items
// carry the schema "org.marrowtide.ProviderKey" and the attribute
// "provider"; their label names the provider, never the key.
#include <libsecret/secret.h>

#include <cstring>
#include <optional>
#include <string>

#include "base/textfmt.h"
#include "services/providers/secrets.h"

namespace mt::providers {
namespace {

// Builds the schema once, on first use, with a single string attribute. The memset zeroes the
// unused attribute slots, and a null name ends the attribute list.
const SecretSchema* Schema() {
  static const SecretSchema schema = [] {
    SecretSchema s;
    std::memset(&s, 0, sizeof(s));
    s.name = "org.marrowtide.ProviderKey";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0].name = "provider";
    s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
    return s;
  }();
  return &schema;
}

// Turns a GError into our error and frees it. Failures to reach the bus or
// the service carry the identity kNoSecretStorage.
Error TakeError(GError* err, std::string_view op) {
  // A null error gets a generic message and is counted as unreachable.
  std::string message = err != nullptr && err->message != nullptr ? err->message : "unknown failure";
  // Errors in the I/O and D-Bus domains are treated as an unreachable bus or service and get the
  // kNoSecretStorage identity that callers can test. Other errors keep only the operation and the
  // message.
  bool unreachable = err == nullptr || err->domain == G_IO_ERROR || err->domain == G_DBUS_ERROR;
  // The GError is freed only after its message has been copied.
  if (err != nullptr) g_error_free(err);
  if (unreachable) {
    return Error(Sprintf("%s: %s: %s", op, kNoSecretStorage.text, message), kNoSecretStorage);
  }
  return Error(Sprintf("%s: %s", op, message));
}

// An attribute table holding only the provider (or nothing, for a search of
// every item of the schema).
GHashTable* Attributes(const std::string* provider) {
  // The table has no destroy functions and borrows the key and value strings, so provider must
  // outlive it. Each caller unrefs it right after the libsecret call.
  GHashTable* attrs = g_hash_table_new(g_str_hash, g_str_equal);
  if (provider != nullptr) {
    g_hash_table_insert(attrs, const_cast<char*>("provider"), const_cast<char*>(provider->c_str()));
  }
  return attrs;
}

class KeyringSecrets final : public Secrets {
 public:
  // Searches every item of the schema, unlocking items and loading their secrets, then reads each
  // item's provider attribute and secret text into a map keyed by provider.
  Result<std::map<std::string, std::string>> LoadAll() override {
    GError* err = nullptr;
    GHashTable* attrs = Attributes(nullptr);
    GList* items = secret_password_searchv_sync(
        Schema(), attrs,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), nullptr,
        &err);
    g_hash_table_unref(attrs);
    if (err != nullptr) return Fail(TakeError(err, "read provider keys"));

    std::map<std::string, std::string> keys;
    std::optional<Error> failure;
    for (GList* l = items; l != nullptr; l = l->next) {
      auto* item = static_cast<SecretRetrievable*>(l->data);
      GHashTable* item_attrs = secret_retrievable_get_attributes(item);
      const char* provider = item_attrs ? static_cast<const char*>(g_hash_table_lookup(item_attrs, "provider")) : nullptr;
      std::string id = provider ? provider : "";
      if (item_attrs) g_hash_table_unref(item_attrs);
      // Items without a provider attribute are skipped.
      if (id.empty()) continue;
      GError* item_err = nullptr;
      SecretValue* value = secret_retrievable_retrieve_secret_sync(item, nullptr, &item_err);
      if (item_err != nullptr) {
        // Only the first per-item error is kept; later ones are freed and dropped.
        if (!failure) failure = TakeError(item_err, Sprintf("read provider key of %s", id));
        else g_error_free(item_err);
        continue;
      }
      if (value == nullptr) continue;
      const char* text = secret_value_get_text(value);
      if (text != nullptr) keys[id] = text;
      secret_value_unref(value);
    }
    g_list_free_full(items, g_object_unref);
    // Per-item errors fail the load only when no key was read; otherwise the keys read so far are
    // returned and the error is dropped.
    if (failure && keys.empty()) return Fail(*failure);
    return keys;
  }

  Result<void> Put(const std::string& provider, const std::string& key) override {
    GError* err = nullptr;
    GHashTable* attrs = Attributes(&provider);
    std::string label = "MarrowTide API key (" + provider + ")";
    // Stores into the default collection; libsecret updates an item whose attributes already match
    // instead of adding a second one.
    secret_password_storev_sync(Schema(), attrs, SECRET_COLLECTION_DEFAULT, label.c_str(), key.c_str(), nullptr,
                                &err);
    g_hash_table_unref(attrs);
    if (err != nullptr) return Fail(TakeError(err, Sprintf("store provider key of %s", provider)));
    return {};
  }

  Result<void> Delete(const std::string& provider) override {
    GError* err = nullptr;
    GHashTable* attrs = Attributes(&provider);
    // The returned flag is ignored, so deleting a provider with no stored key succeeds.
    secret_password_clearv_sync(Schema(), attrs, nullptr, &err);
    g_hash_table_unref(attrs);
    if (err != nullptr) return Fail(TakeError(err, Sprintf("remove provider key of %s", provider)));
    return {};
  }
};

}  // namespace

// Each call returns a new object, which holds no state besides the shared schema.
std::unique_ptr<Secrets> NewKeyringSecrets() { return std::make_unique<KeyringSecrets>(); }

}  // namespace mt::providers
