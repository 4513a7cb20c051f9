#include "db/engine/table_cipher.h"

#include <nettle/blowfish.h>
#include <nettle/cbc.h>
#include <nettle/md5.h>

#include <cstring>

namespace db {

Digest Md5(const void* data, std::size_t size) {
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, size, static_cast<const std::uint8_t*>(data));
    Digest d;
    md5_digest(&ctx, d.size(), d.data());
    return d;
}

struct TableCipher::State {
    blowfish_ctx ctx;
};

TableCipher::TableCipher(const Digest& key) : state_(std::make_unique<State>()) {
    // A key the library calls weak is still a valid key schedule for us.
    (void)blowfish_set_key(&state_->ctx, key.size(), key.data());
}

TableCipher::~TableCipher() = default;

void TableCipher::Encipher(std::uint8_t* buffer, std::size_t size) const {
    const std::size_t whole = size - size % BLOWFISH_BLOCK_SIZE;
    if (whole == 0) return;
    std::uint8_t iv[BLOWFISH_BLOCK_SIZE] = {};
    cbc_encrypt(&state_->ctx, reinterpret_cast<nettle_cipher_func*>(blowfish_encrypt),
                BLOWFISH_BLOCK_SIZE, iv, whole, buffer, buffer);
}

void TableCipher::Decipher(std::uint8_t* buffer, std::size_t size) const {
    const std::size_t whole = size - size % BLOWFISH_BLOCK_SIZE;
    if (whole == 0) return;
    std::uint8_t iv[BLOWFISH_BLOCK_SIZE] = {};
    cbc_decrypt(&state_->ctx, reinterpret_cast<nettle_cipher_func*>(blowfish_decrypt),
                BLOWFISH_BLOCK_SIZE, iv, whole, buffer, buffer);
}

TablePassword::TablePassword(std::string text)
    : Text(std::move(text)), Key(Md5(Text)), Cipher(Key) {}

Digest PasswordCheckValue(const TablePassword& password) {
    Digest value = password.Key;
    password.Cipher.Encipher(value.data(), value.size());
    return value;
}

bool PasswordMatches(const TablePassword& password, const Digest& checkValue) {
    Digest plain = checkValue;
    password.Cipher.Decipher(plain.data(), plain.size());
    return plain == password.Key;
}

}  // namespace db
