#pragma once

// Who may confirm a sale: the certificate that signs an answer of the service must chain to a
// trust anchor. A valid signature alone proves nothing, since anybody can sign with a
// certificate of their own.
//
// Two kinds of anchors:
//   - public CAs shipped with the program (eetclient/anchors/*.pem, compiled in): they issue
//     certificates to anybody, so the signer must also be the Financial Administration
//     (organizationIdentifier NTRCZ-72080043 in its subject);
//   - added anchors (SetAnswerCAFile, VORNIX_EET_ANSWER_CAFILE, eet-ca.pem of the till): the
//     operator trusts whatever they issue, with no rule on the subject.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

typedef struct x509_st X509;

namespace eet
{

// organizationIdentifier of the Financial Administration (Generální finanční ředitelství).
inline constexpr const char* kAuthorityOrganizationId = "NTRCZ-72080043";

class AnswerAnchors
{
  public:
    // The public CA certificates compiled into the program, with the subject rule.
    static AnswerAnchors shipped();
    // shipped() plus the added anchors of extraFile (when not empty) and of the file named by
    // VORNIX_EET_ANSWER_CAFILE (when set and not empty). Throws eet::Chyba when a named file
    // holds no certificate.
    static AnswerAnchors forAnswers(const std::string& extraFile);
    // File names and PEM texts compiled in from eetclient/anchors.
    static const std::vector<std::pair<std::string, std::string>>& shippedFiles();

    // A public CA: signers it issues must carry the Financial Administration's identifier.
    // (The shipped list uses it; tests use it to stand in for a public CA.)
    void addPublicCA(X509* cert);
    // An anchor without subject rule.
    void addAnchor(X509* cert);
    // Every certificate of a PEM or DER file as an anchor without subject rule; throws
    // eet::Chyba when the file cannot be read or holds no certificate.
    void addFile(const std::string& path);

    const std::vector<std::shared_ptr<X509>>& publicCAs() const { return m_public; }
    const std::vector<std::shared_ptr<X509>>& anchors() const { return m_added; }

  private:
    std::vector<std::shared_ptr<X509>> m_public;
    std::vector<std::shared_ptr<X509>> m_added;
};

struct SignerTrust {
    bool trusted = false;
    std::string reason; // Czech, why it is not trusted
};

// Decides whether the certificate that signed an answer may confirm a sale. It must chain to
// one of the anchors (an anchor may be an intermediate CA), every certificate of the chain
// valid at receivedAt (the answer's dat_prij, "yyyy-mm-ddThh:mm:ss" with "Z" or "±hh:mm"), so an
// archived answer still verifies later. A chain ending at a public CA also needs
// organizationIdentifier kAuthorityOrganizationId in the signer's subject.
SignerTrust checkAnswerSigner(X509* signer, const std::string& receivedAt, const AnswerAnchors& anchors);

// The start of the error text for a valid signature by an untrusted signer.
inline constexpr const char* kUntrustedSignerText =
    "Odpověď serveru EET je podepsána certifikátem, kterému nelze důvěřovat: ";

} // namespace eet
