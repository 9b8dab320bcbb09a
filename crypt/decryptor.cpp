/*
 * Holds the three decryptors and the descriptor-word reader they share. Initialise takes word 0 as
 * the level and, in the keyed class, word 1 as the key. Decrypt then passes the buffer to the
 * MDecipherKey set there or at construction. The fixed-key class inherits that Decrypt and only
 * checks the level in Initialise.
 */
#include "quenzil/crypt/decryptor.h"

namespace quenzil::crypt {

uint32_t DescriptorWord(const void* descriptor, uint32_t length, unsigned index) {
    const unsigned char* bytes = static_cast<const unsigned char*>(descriptor);
    uint32_t word = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t at = 4 * index + i;
        // Index 1 with length 6 reads bytes 4 and 5 into the low 16 bits; bytes 6 and 7 stay zero.
        if (bytes != nullptr && at < length) word |= uint32_t(bytes[at]) << (8 * i);
    }
    return word;
}

}  // namespace quenzil::crypt

bool MSAXDecryptorDummy::Decrypt(void*, uint32_t) const { return true; }

bool MSAXDecryptorDummy::Initialise(const void*, uint32_t) { return true; }

ESAXEncryptionLevel MSAXDecryptorDummy::GetEncryptionLevel() const { return eSAXEncryptionNone; }

MSAXDecryptorKor32::MSAXDecryptorKor32() : _key(0) {}

MSAXDecryptorKor32::MSAXDecryptorKor32(uint32_t key) : _key(key) {}

bool MSAXDecryptorKor32::Decrypt(void* buffer, uint32_t length) const {
    if (length != 0) _key.Buffer(buffer, length);
    return true;
}

bool MSAXDecryptorKor32::Initialise(const void* descriptor, uint32_t length) {
    // A wrong level returns here, before the key is replaced, so the old key stays in use.
    if (quenzil::crypt::DescriptorWord(descriptor, length, 0) != uint32_t(eSAXEncryptionKor32)) return false;
    _key = quenzil::crypt::MDecipherKey(quenzil::crypt::DescriptorWord(descriptor, length, 1));
    return true;
}

ESAXEncryptionLevel MSAXDecryptorKor32::GetEncryptionLevel() const { return eSAXEncryptionKor32; }

MSAXDecryptorKor32Fixed::MSAXDecryptorKor32Fixed(ESAXEncryptionLevel level, uint32_t key)
    : MSAXDecryptorKor32(key), _level(level) {}

bool MSAXDecryptorKor32Fixed::Initialise(const void* descriptor, uint32_t length) {
    return quenzil::crypt::DescriptorWord(descriptor, length, 0) == static_cast<uint32_t>(_level);
}

ESAXEncryptionLevel MSAXDecryptorKor32Fixed::GetEncryptionLevel() const { return _level; }
