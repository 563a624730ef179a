// The only code that talks to OpenSSL.
#include "trust/code_signature.h"

#include "common/log.h"
#include "common/string_formatter.h"
#include "platform/file.h"
#include "platform/native_path.h"
#include "trust/trust_settings.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstring>
#include <memory>

namespace Vexel {

namespace {

// The deleter behind Owned, with the overload chosen by pointer type. BIO_free_all releases a
// whole chain, which CheckSignature relies on for its joined pair. A certificate stack is freed
// together with its certificates, so Owned may hold only stacks that have their own reference to
// each one.
struct Release {
    void operator()(BIO* bio) const { BIO_free_all(bio); }
    void operator()(CMS_ContentInfo* cms) const { CMS_ContentInfo_free(cms); }
    void operator()(X509* certificate) const { X509_free(certificate); }
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    void operator()(STACK_OF(X509)* certificates) const { sk_X509_pop_free(certificates, X509_free); }
};
template <typename T>
using Owned = std::unique_ptr<T, Release>;

// The certificates of a PEM text (in order); null when the text holds none.
Owned<STACK_OF(X509)> ReadCertificates(const void* pem, std::size_t size)
{
    Owned<STACK_OF(X509)> certificates(sk_X509_new_null());
    Owned<BIO> bio(BIO_new_mem_buf(pem, int(size)));
    if (certificates == _null || bio == _null)
        return _null;
    // A pushed certificate belongs to the stack, so it is freed here only when the push fails.
    while (X509* certificate = PEM_read_bio_X509(bio.get(), _null, _null, _null))
        if (sk_X509_push(certificates.get(), certificate) == 0)
            X509_free(certificate);
    // Reading stops with a "no start line" error at the end of the text.
    ERR_clear_error();
    if (sk_X509_num(certificates.get()) == 0)
        return _null;
    return certificates;
}

String CommonName(X509* certificate)
{
    X509_NAME* subject = X509_get_subject_name(certificate);
    // Starting after index -1 finds the first common name in the subject; a subject without one
    // gives an empty string.
    int index = subject != _null ? X509_NAME_get_index_by_NID(subject, NID_commonName, -1) : -1;
    X509_NAME_ENTRY* entry = index >= 0 ? X509_NAME_get_entry(subject, index) : _null;
    unsigned char* utf8 = _null;
    if (entry == _null || ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry)) < 0)
        return String();
    String name = WideText(reinterpret_cast<const char*>(utf8));
    // ASN1_STRING_to_UTF8 allocated this text, so it has to go back through OpenSSL's own release
    // function.
    OPENSSL_free(utf8);
    return name;
}

String LastErrorText(const char* fallback)
{
    const char* data = _null;
    int flags = 0;
    // Takes the newest entry of OpenSSL's error queue and leaves it there. Callers clear the queue
    // before they start, or a failure from earlier work could be reported as theirs.
    unsigned long code = ERR_peek_last_error_all(_null, _null, _null, &data, &flags);
    const char* reason = code != 0 ? ERR_reason_error_string(code) : _null;
    String text = WideText(reason != _null ? reason : fallback);
    // The detail says which check of the chain failed ("Verify error: certificate has expired").
    if (data != _null && data[0] != 0 && (flags & ERR_TXT_STRING) != 0)
        text += String(u": ") + WideText(data);
    return text;
}

// Why the signer's certificate or the signature's digest is not fit for signing code; "" when it is.
String UnfitSigner(CMS_SignerInfo* info, X509* certificate)
{
    // Without the extensions a certificate allows every use; with them, signing code must be one.
    _dword extensions = X509_get_extension_flags(certificate);
    if ((extensions & EXFLAG_KUSAGE) != 0 && (X509_get_key_usage(certificate) & KU_DIGITAL_SIGNATURE) == 0)
        return u"the signer's certificate does not allow digital signatures";
    if ((extensions & EXFLAG_XKUSAGE) != 0 && (X509_get_extended_key_usage(certificate) & XKU_CODE_SIGN) == 0)
        return u"the signer's certificate is not for code signing";
    // RSA with 2048 bits passes and with 1024 does not; a 256-bit EC key passes and a 224-bit one
    // does not. Any other key type, Ed25519 included, is refused whatever its size.
    EVP_PKEY* key = X509_get0_pubkey(certificate);
    int type = key != _null ? EVP_PKEY_get_base_id(key) : NID_undef;
    int bits = key != _null ? EVP_PKEY_get_bits(key) : 0;
    if (!((type == EVP_PKEY_RSA && bits >= 2048) || (type == EVP_PKEY_EC && bits >= 256)))
        return StringFormatter::Format(u"the signer's key is too weak (%ls, %d bits)",
                                       WideText(type != NID_undef ? OBJ_nid2sn(type) : "unknown").Text(), bits);
    // This is the digest the signer info names for the signature. The digests inside the
    // certificate chain are a separate matter, handled by the auth level set in CheckSignature.
    X509_ALGOR* digest = _null;
    CMS_SignerInfo_get0_algs(info, _null, _null, &digest, _null);
    const ASN1_OBJECT* object = _null;
    if (digest != _null)
        X509_ALGOR_get0(&object, _null, _null, digest);
    int nid = object != _null ? OBJ_obj2nid(object) : NID_undef;
    // A list of what is accepted, so SHA-1, MD5 and digests OpenSSL cannot identify all fall
    // through to the refusal. A new digest has to be added here before signatures using it are
    // accepted.
    static const int _STRONG_DIGESTS[] = {NID_sha256, NID_sha384, NID_sha512, NID_sha3_256, NID_sha3_384, NID_sha3_512};
    for (int strong : _STRONG_DIGESTS)
        if (nid == strong)
            return String();
    return StringFormatter::Format(u"the signature's digest %ls is too weak",
                                   WideText(nid != NID_undef ? OBJ_nid2sn(nid) : "unknown").Text());
}

Owned<CMS_ContentInfo> ParseSignature(const SignatureTrailer& trailer)
{
    // d2i_CMS_ContentInfo moves the cursor past what it parsed. If the record claims 600 bytes and
    // the structure ends after 590, the cursor stops ten short and the result is dropped.
    const unsigned char* cursor = trailer.mSignature;
    Owned<CMS_ContentInfo> cms(d2i_CMS_ContentInfo(_null, &cursor, long(trailer.mSignatureSize)));
    // The DER structure must fill the space the record gives it exactly.
    if (cms != _null && cursor != trailer.mSignature + trailer.mSignatureSize)
        cms.reset();
    return cms;
}

bool ReadFile(StringPtr path, ByteBuffer& buffer)
{
    if (ReadFileToBuffer(buffer, path))
        return true;
    TraceLog(u"[FG] Cannot read %ls", path.Text());
    return false;
}

} // namespace

const std::string& BuiltInTrustAnchors()
{
    static const std::string sAnchors(_TRUST_ANCHORS_PEM);
    return sAnchors;
}

// Runs in stages: find the record, parse it, verify the signature and chain, then test each
// signer's fitness. The first failure leaves through fail. The signer is cleared at the start and
// filled only after every stage has passed; reason is written only for an invalid result, so an
// unsigned file leaves it as it was.
SignatureResult CheckSignature(const _byte* data, std::size_t size, const std::string& anchorsPEM, String* signer,
                               String* reason)
{
    if (signer != _null)
        signer->Clear();
    auto fail = [reason](const String& text) {
        if (reason != _null)
            *reason = text;
        return SignatureResult::_INVALID;
    };
    SignatureTrailer trailer;
    SignatureResult found = ReadSignatureTrailer(data, size, trailer);
    if (found == SignatureResult::_UNSIGNED)
        return found;
    if (found == SignatureResult::_INVALID)
        return fail(u"malformed signature record");
    // Keeps older entries in the error queue from showing up in LastErrorText below.
    ERR_clear_error();
    Owned<CMS_ContentInfo> cms = ParseSignature(trailer);
    if (cms == _null)
        return fail(u"malformed signature");
    // A signature that brings its own content would not be about the bytes before it.
    if (CMS_is_detached(cms.get()) != 1)
        return fail(u"signature does not cover the file");
    Owned<STACK_OF(X509)> anchors = ReadCertificates(anchorsPEM.data(), anchorsPEM.size());
    Owned<X509_STORE> store(X509_STORE_new());
    if (anchors == _null || store == _null)
        return fail(u"no trust anchors");
    // The store takes its own reference to each certificate, so the anchors list and the store can
    // both be released independently.
    for (int i = 0; i < sk_X509_num(anchors.get()); ++i)
        X509_STORE_add_cert(store.get(), sk_X509_value(anchors.get(), i));
    // Code-signing certificates need not be fit for mail; the chain to an anchor is what counts.
    X509_STORE_set_purpose(store.get(), X509_PURPOSE_ANY);
    // 112 bits of security along the chain: no RSA below 2048 bits, no MD5 or SHA-1 certificates.
    X509_VERIFY_PARAM_set_auth_level(X509_STORE_get0_param(store.get()), 2);
    // The content goes through a buffering filter: CMS_verify copies a bare memory BIO into one of
    // its own and loses that copy when the signature names an unknown digest.
    BIO* memory = BIO_new_mem_buf(data, int(trailer.mContentSize));
    // One check covers both allocations: the filter is not created when the memory BIO is missing,
    // and BIO_free accepts null.
    BIO* buffer = memory != _null ? BIO_new(BIO_f_buffer()) : _null;
    if (buffer == _null) {
        BIO_free(memory);
        return fail(u"out of memory");
    }
    // The filter stands in front and draws from the memory BIO, which ends at mContentSize, so the
    // signature and its tail are not part of what is verified. Holding the head of the chain
    // releases both.
    Owned<BIO> content(BIO_push(buffer, memory));
    // The anchors also serve as the signer's certificate when the signature embeds none.
    if (CMS_verify(cms.get(), anchors.get(), store.get(), content.get(), _null, CMS_BINARY) != 1)
        return fail(LastErrorText("verification failed"));
    // Every signer verified; each must also be fit for signing code (the signers come in the
    // order of their signer infos).
    STACK_OF(CMS_SignerInfo)* infos = CMS_get0_SignerInfos(cms.get());
    // The stack is new but its certificates still belong to cms. That is why it is a plain pointer
    // freed with sk_X509_free: the Owned deleter would release the certificates a second time.
    STACK_OF(X509)* signers = CMS_get0_signers(cms.get());
    String unfit;
    int count = signers != _null ? sk_X509_num(signers) : 0;
    // Infos and certificates are paired by index below, so differing counts are refused rather
    // than matched wrongly.
    if (count == 0 || infos == _null || sk_CMS_SignerInfo_num(infos) != count)
        unfit = u"no signer";
    // Stops at the first unfit signer, whose reason is the one reported; one unfit signer among
    // several makes the whole signature invalid.
    for (int i = 0; i < count && unfit.IsEmpty(); ++i)
        unfit = UnfitSigner(sk_CMS_SignerInfo_value(infos, i), sk_X509_value(signers, i));
    // With several signers, only the first one's name is given.
    if (unfit.IsEmpty() && signer != _null)
        *signer = CommonName(sk_X509_value(signers, 0));
    sk_X509_free(signers);
    if (!unfit.IsEmpty())
        return fail(unfit);
    return SignatureResult::_VALID;
}

// A file that cannot be read counts as invalid, not unsigned, so callers that tolerate unsigned
// files do not mistake a read failure for one.
SignatureResult SignatureState(StringPtr path)
{
    ByteBuffer buffer;
    if (!ReadFile(path, buffer))
        return SignatureResult::_INVALID;
    return CheckSignature(buffer.Data(), buffer.Size(), BuiltInTrustAnchors());
}

// Unsigned and invalid both give false; use SignatureState where the difference matters.
bool VerifyFileSignature(StringPtr path)
{
    return SignatureState(path) == SignatureResult::_VALID;
}

// Finds the name by matching the first signer info to a certificate, with no cryptographic check,
// so the result is a label and not proof of who signed. CheckSignature is the one to call before
// relying on the name.
String SignerNameOf(const _byte* data, std::size_t size, const std::string& anchorsPEM)
{
    ERR_clear_error();
    SignatureTrailer trailer;
    Owned<CMS_ContentInfo> cms;
    if (ReadSignatureTrailer(data, size, trailer) == SignatureResult::_VALID)
        cms = ParseSignature(trailer);
    if (cms == _null) {
        TraceLog(u"[FG] CryptQueryObject fail %x", unsigned(ERR_peek_last_error()));
        return String();
    }
    STACK_OF(CMS_SignerInfo)* infos = CMS_get0_SignerInfos(cms.get());
    if (infos == _null || sk_CMS_SignerInfo_num(infos) == 0) {
        TraceLog(u"[FG] CryptMsgGetParam size fail %x", unsigned(ERR_peek_last_error()));
        return String();
    }
    CMS_SignerInfo* info = sk_CMS_SignerInfo_value(infos, 0);
    // These certificates come with references of their own, so Owned may free them. The result can
    // be null when nothing is embedded, which the loop below allows for.
    Owned<STACK_OF(X509)> embedded(CMS_get1_certs(cms.get()));
    Owned<STACK_OF(X509)> anchors = ReadCertificates(anchorsPEM.data(), anchorsPEM.size());
    // Embedded certificates are tried before the anchors. The comparison uses the identifier in
    // the signer info, either issuer and serial number or subject key identifier.
    for (STACK_OF(X509)* certificates : {embedded.get(), anchors.get()})
        for (int i = 0; certificates != _null && i < sk_X509_num(certificates); ++i)
            if (CMS_SignerInfo_cert_cmp(info, sk_X509_value(certificates, i)) == 0)
                return CommonName(sk_X509_value(certificates, i));
    TraceLog(u"[FG] CertFindCertificateInStore fail %x", unsigned(ERR_peek_last_error()));
    return String();
}

String SignerName(StringPtr path)
{
    ByteBuffer buffer;
    if (!ReadFile(path, buffer))
        return String();
    return SignerNameOf(buffer.Data(), buffer.Size(), BuiltInTrustAnchors());
}

// Signs all of data as it stands, so a signature already there must be cut off first, as RunSign
// does. Nothing is added to data until the signature is complete, so a bad key or certificate
// leaves it unchanged.
bool AppendSignature(ByteBuffer& data, StringPtr keyPath, StringPtr certificatePath, String& error)
{
    ByteBuffer keyText, certificateText;
    if (!ReadFileToBuffer(keyText, keyPath)) {
        error = StringFormatter::Format(u"cannot read %ls", keyPath.Text());
        return false;
    }
    if (!ReadFileToBuffer(certificateText, certificatePath)) {
        error = StringFormatter::Format(u"cannot read %ls", certificatePath.Text());
        return false;
    }
    ERR_clear_error();
    Owned<BIO> keyBio(BIO_new_mem_buf(keyText.Data(), int(keyText.Size())));
    // With no callback given, OpenSSL's default one asks for the passphrase of an encrypted key on
    // the terminal.
    Owned<EVP_PKEY> key(keyBio != _null ? PEM_read_bio_PrivateKey(keyBio.get(), _null, _null, _null) : _null);
    if (key == _null) {
        error = StringFormatter::Format(u"no private key in %ls", keyPath.Text());
        return false;
    }
    // The first certificate signs; any others (intermediates) are embedded beside it.
    Owned<STACK_OF(X509)> certificates = ReadCertificates(certificateText.Data(), certificateText.Size());
    if (certificates == _null) {
        error = StringFormatter::Format(u"no certificate in %ls", certificatePath.Text());
        return false;
    }
    // Shifting takes the signer out of the list and hands over its ownership. CMS_sign embeds the
    // signer itself, so the list passed to it holds only the others.
    Owned<X509> certificate(sk_X509_shift(certificates.get()));
    if (X509_check_private_key(certificate.get(), key.get()) != 1) {
        error = StringFormatter::Format(u"the key %ls does not belong to the certificate %ls", keyPath.Text(),
                                        certificatePath.Text());
        return false;
    }
    // CMS_BINARY keeps line endings untranslated and must match the flag in CheckSignature, or the
    // two would digest different bytes. CMS_DETACHED leaves the content out of the signature,
    // which CheckSignature requires.
    Owned<BIO> content(BIO_new_mem_buf(data.Data(), int(data.Size())));
    Owned<CMS_ContentInfo> cms(content != _null ? CMS_sign(certificate.get(), key.get(), certificates.get(), content.get(),
                                                           CMS_BINARY | CMS_DETACHED | CMS_NOSMIMECAP)
                                                : _null);
    unsigned char* der = _null;
    // A null der makes OpenSSL allocate the output buffer, which is released after the copy below.
    int length = cms != _null ? i2d_CMS_ContentInfo(cms.get(), &der) : -1;
    if (length <= 0) {
        error = LastErrorText("signing failed");
        return false;
    }
    _byte tail[_SIGNATURE_TAIL_SIZE];
    WriteSignatureTail(tail, _dword(length));
    // The tail comes last because a reader starts from the end of the file. With 1000 bytes of
    // content and a 600-byte signature, the tail begins at offset 1600 and records the 600, which
    // leads back to the content's end at 1000.
    bool appended = data.Append(der, _dword(length)) && data.Append(tail, _SIGNATURE_TAIL_SIZE);
    OPENSSL_free(der);
    if (!appended)
        error = u"out of memory";
    return appended;
}

} // namespace Vexel
