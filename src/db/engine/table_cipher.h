// MD5 digests and the table cipher: Blowfish in CBC mode with a zero
// vector, a fresh chain for every buffer, keyed with a password's digest.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace db {

using Digest = std::array<std::uint8_t, 16>;

Digest Md5(const void* data, std::size_t size);
inline Digest Md5(std::string_view text) { return Md5(text.data(), text.size()); }

class TableCipher {
public:
    explicit TableCipher(const Digest& key);
    ~TableCipher();
    TableCipher(const TableCipher&) = delete;
    TableCipher& operator=(const TableCipher&) = delete;

    // Whole 8-byte blocks only; a shorter tail stays as it is.
    void Encipher(std::uint8_t* buffer, std::size_t size) const;
    void Decipher(std::uint8_t* buffer, std::size_t size) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// A password a session holds: its text, digest and cipher.
struct TablePassword {
    explicit TablePassword(std::string text);
    std::string Text;
    Digest Key;
    TableCipher Cipher;
};

// The value stored in an encrypted table's header: the password's digest
// enciphered with the password itself.
Digest PasswordCheckValue(const TablePassword& password);
// True when the check value deciphers to this password's digest.
bool PasswordMatches(const TablePassword& password, const Digest& checkValue);

}  // namespace db
