#include "db/engine/table_cipher.h"

#include <gcrypt.h>

#include <mutex>
#include <stdexcept>
#include <string>

namespace db {

namespace {

constexpr std::size_t kBlockSize = 8;  // Blowfish

// The library wants to be told once, before first use, that nothing here
// needs its secure memory.
void EnsureLibraryReady() {
    static const bool ready = [] {
        if (!gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
            gcry_check_version(nullptr);
            gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
            gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        }
        return true;
    }();
    (void)ready;
}

void Check(gcry_error_t error, const char* what) {
    if (error != 0) {
        throw std::runtime_error(std::string(what) + ": " + gcry_strerror(error));
    }
}

}  // namespace

Digest Md5(const void* data, std::size_t size) {
    EnsureLibraryReady();
    Digest d;
    gcry_md_hash_buffer(GCRY_MD_MD5, d.data(), data, size);
    return d;
}

// A cipher handle carries the chaining state of the buffer it works on, so
// one buffer at a time goes through it; every buffer starts a fresh chain.
struct TableCipher::State {
    gcry_cipher_hd_t handle = nullptr;
    std::mutex busy;

    ~State() {
        if (handle != nullptr) gcry_cipher_close(handle);
    }

    void Run(std::uint8_t* buffer, std::size_t size, bool encipher) {
        const std::size_t whole = size - size % kBlockSize;
        if (whole == 0) return;
        static constexpr std::uint8_t zeroVector[kBlockSize] = {};
        std::lock_guard<std::mutex> lock(busy);
        Check(gcry_cipher_setiv(handle, zeroVector, kBlockSize), "cipher vector");
        Check(encipher ? gcry_cipher_encrypt(handle, buffer, whole, nullptr, 0)
                       : gcry_cipher_decrypt(handle, buffer, whole, nullptr, 0),
              "cipher");
    }
};

TableCipher::TableCipher(const Digest& key) : state_(std::make_unique<State>()) {
    EnsureLibraryReady();
    Check(gcry_cipher_open(&state_->handle, GCRY_CIPHER_BLOWFISH, GCRY_CIPHER_MODE_CBC, 0),
          "cipher open");
    // A key the library calls weak is still a valid key schedule for us.
    Check(gcry_cipher_ctl(state_->handle, GCRYCTL_SET_ALLOW_WEAK_KEY, nullptr, 1), "cipher weak keys");
    const gcry_error_t keyed = gcry_cipher_setkey(state_->handle, key.data(), key.size());
    if (gcry_err_code(keyed) != GPG_ERR_WEAK_KEY) Check(keyed, "cipher key");
}

TableCipher::~TableCipher() = default;

void TableCipher::Encipher(std::uint8_t* buffer, std::size_t size) const {
    state_->Run(buffer, size, true);
}

void TableCipher::Decipher(std::uint8_t* buffer, std::size_t size) const {
    state_->Run(buffer, size, false);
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
