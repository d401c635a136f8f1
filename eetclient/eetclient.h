#pragma once

// EET client component: registers one sale with the EET service, interface version 3 or 4
// (EET 2.0). The version follows the endpoint (SetURL: a path ending in "/v4" or the official
// EET 2.0 hosts mean 4) unless SetProtocol fixes it.
//
// Typical use, one instance per registration:
//   eet::Klient k;
//   k.SetURL(url); k.SetTimeout(ms); k.DIC(dic); k.CertHeslo(pw); k.CertSb(path);
//   k.SetMode(0); k.SetVerification(false); k.IDProvoz("11"); k.IDPokl("POK1");
//   k.SetParam("T_Zakl_DPH1", "100.00"); ...
//   k.Send(true, "2024-0001", "2024-03-01T10:00:00", "2024-03-01T10:00:05", "121.00");
//   if (!k.GetFIK().empty()) ... else k.GetError();
//
// All texts are UTF-8. Local problems (bad field values, unusable certificate, refused URL,
// DIČ check with SetSwitch) throw eet::Chyba and send nothing. Everything that happens on the
// way to and from the service (timeouts, refusals, service errors, forged answers) leaves the
// FIK empty and explains itself in GetError(); PKP and BKP are available either way.
//
// Under version 4 DIC() is the taxpayer's EIČ (eic_popl) and IDProvoz() the unit number
// (id_jednotky); the mode and the VAT parameters are accepted and not sent, there is no PKP or
// BKP, and GetFIK() returns the confirmation code (POK).

#include "eetclient/certificate.h"
#include "eetclient/error.h"
#include "eetclient/trust.h"

#include <array>
#include <memory>
#include <string>

namespace eet
{

class Klient
{
  public:
    Klient();
    ~Klient();
    Klient(const Klient&) = delete;
    Klient& operator=(const Klient&) = delete;

    void SetURL(const std::string& url);
    // Interface version: 3 or 4; 0 (the default) takes it from the URL (3 without a URL).
    // Returns 1 for another value (nothing changes), otherwise 0.
    int SetProtocol(int version);
    // Bound for the whole exchange in milliseconds; 0 or less means 2000 ms.
    void SetTimeout(int milliseconds);
    void DIC(const std::string& dic);
    void CertHeslo(const std::string& password);
    void CertSb(const std::string& path);
    // rezim: 0 ordinary, 1 simplified.
    void SetMode(int mode);
    // overeni: true asks the service to check the message without registering the sale.
    void SetVerification(bool verification);
    void IDProvoz(const std::string& premises);
    void IDPokl(const std::string& registerId);
    // EIČ (DIČ under version 3) of the taxpayer who delegated the recording; empty: none.
    void EICPoverujiciho(const std::string& eic);
    // Version 4 only: the sale is recorded on behalf of several taxpayers.
    void PovereniVicePopl(bool several);
    // One amount by its parameter name ("T_Zakl_DPH0" ... "T_Cerp_Zuct"). Returns 0 when the
    // name is known, 1 for an unknown name. The value is checked when the message is built.
    int SetParam(const std::string& name, const std::string& value);
    // Strict mode: the DIČ in the certificate must equal DIC(), otherwise nothing is sent. Under
    // version 4 it has no effect: the service itself warns (warning 1) and records the sale.
    void SetSwitch(bool strict);
    // Extra CA file (PEM) trusted beside the system store for HTTPS. Without it the
    // environment variable VORNIX_EET_CAFILE is consulted.
    void SetCAFile(const std::string& path);
    // Extra trust anchors (PEM or DER, any number of certificates) for the certificate that
    // signs the service's answers, beside the public CAs shipped with the program and the file
    // named by VORNIX_EET_ANSWER_CAFILE. Certificates they issue confirm sales whatever their
    // subject. A named file without a certificate makes Send throw eet::Chyba.
    void SetAnswerCAFile(const std::string& path);
    // Fixed message UUID for the next message (tools and tests); empty means a fresh random one.
    void SetUUID(const std::string& uuid);

    // Builds and signs the message without sending it (GetXML, GetPKP, GetBKP, GetUUID are set).
    void Prepare(bool firstSending, const std::string& receiptNumber, const std::string& saleTime,
                 const std::string& sendTime, const std::string& total);
    // Builds, signs and sends the message; returns true when a FIK came back.
    // sendTime may be empty: the current time is used then. Times without a UTC offset get the
    // real offset of that local instant.
    bool Send(bool firstSending, const std::string& receiptNumber, const std::string& saleTime,
              const std::string& sendTime, const std::string& total);
    // Sends the message the last Prepare built (a caller that checks everything before it
    // records the attempt signs only once); returns true when a FIK came back. Throws eet::Chyba
    // without a prepared message, for a refused URL or an unreadable anchor file.
    bool SendPrepared();

    std::string GetUUID() const { return m_uuid; }
    std::string GetFIK() const { return m_fik; }
    std::string GetPKP() const { return m_pkp; }
    std::string GetPKPPlain() const { return m_pkpPlain; }
    std::string GetBKP() const { return m_bkp; }
    std::string GetXML() const { return m_xml; }
    std::string GetReceivedAt() const { return m_receivedAt; }
    std::string GetError() const { return m_error; }
    // Interface version of the last message (3 or 4; 0 before any).
    int GetProtocol() const { return m_usedProtocol; }
    // The answer said test="true" (the playground): the code is not a valid registration.
    bool GetTest() const { return m_test; }
    // The service's X-Global-Transaction-Id of the last exchange (answer, error or HTTP
    // failure); empty when none came back.
    std::string GetTransactionId() const { return m_transactionId; }
    // Some of the message was handed to the network in the last exchange. False when the
    // address could not be resolved, the connection or the TLS handshake failed: the service
    // cannot have seen the message, so its next sending is still the first.
    bool GetMessageLeft() const { return m_messageLeft; }

    // Names of the thirteen amount parameters and the message attributes they fill, in order.
    static constexpr std::array<std::pair<const char*, const char*>, 13> kParams{{
        {"T_Zakl_DPH0", "zakl_nepodl_dph"},
        {"T_Zakl_DPH1", "zakl_dan1"},
        {"T_DPH1", "dan1"},
        {"T_Zakl_DPH2", "zakl_dan2"},
        {"T_DPH2", "dan2"},
        {"T_Zakl_DPH3", "zakl_dan3"},
        {"T_DPH3", "dan3"},
        {"T_Cest_DPH", "cest_sluz"},
        {"T_Pou_DPH1", "pouzit_zboz1"},
        {"T_Pou_DPH2", "pouzit_zboz2"},
        {"T_Pou_DPH3", "pouzit_zboz3"},
        {"T_Urc_Cerp", "urceno_cerp_zuct"},
        {"T_Cerp_Zuct", "cerp_zuct"},
    }};
    // Index of the first parameter interface version 4 still carries (T_Urc_Cerp, T_Cerp_Zuct).
    static constexpr std::size_t kFirstV4Param = 11;

  private:
    void clearResults();
    // The answer trust anchors, after checking the URL; sets the error and throws eet::Chyba.
    AnswerAnchors checkedAnchors();
    bool sendWith(const AnswerAnchors& anchors);
    int effectiveProtocol() const;

    std::string m_url;
    int m_timeout = 2000;
    std::string m_dic;
    std::string m_password;
    std::string m_certPath;
    int m_mode = 0;
    bool m_verification = false;
    std::string m_premises;
    std::string m_register;
    std::array<std::string, 13> m_params;
    bool m_strict = false;
    std::string m_caFile;
    std::string m_answerCaFile;
    std::string m_fixedUuid;
    int m_protocol = 0;
    std::string m_poverujici;
    bool m_vicePopl = false;
    int m_usedProtocol = 0;
    bool m_test = false;
    std::string m_transactionId;
    bool m_messageLeft = false;

    std::shared_ptr<const Certificate> m_cert;
    std::string m_uuid, m_fik, m_pkp, m_pkpPlain, m_bkp, m_xml, m_receivedAt, m_error;
};

} // namespace eet
