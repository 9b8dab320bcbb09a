/*
 * Maps a level to a new decryptor; the fixed level is built with kFixedKey already in place.
 */
#include "quenzil/crypt/decryptor_factory.h"

#include "quenzil/errors/sax_error.h"

std::unique_ptr<ISAXDecryptor> CreateDecryptor(ESAXEncryptionLevel level) {
    switch (level) {
        case eSAXEncryptionNone:
            return std::make_unique<MSAXDecryptorDummy>();
        case eSAXEncryptionKor32:
            return std::make_unique<MSAXDecryptorKor32>();
        case eSAXEncryptionKor32Fixed:
            return std::make_unique<MSAXDecryptorKor32Fixed>(eSAXEncryptionKor32Fixed, kFixedKey);
    }
    // Reached only by values outside the three cases.
    throw MSAXError::MDecryptUnknownLevel();
}
