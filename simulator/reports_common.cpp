// The reports of no one technology: mobility management (EPS, circuit- and packet-switched, and
// what they share), the active bearers and the SIM's files.
#include <string>
#include <string_view>

#include "simulator/report_building.h"

namespace simulator {
namespace {

// BCD digits with swapped nibbles, padded with F, as SIM files and identities carry them.
std::string swappedBcd(std::string_view digits) {
  // "123" becomes the bytes 0x21 0xF3. Only decimal digits may come in, since each character has
  // '0' subtracted unchecked.
  std::string out;
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const auto low = static_cast<unsigned>(digits[i] - '0');
    const unsigned high = i + 1 < digits.size() ? static_cast<unsigned>(digits[i + 1] - '0') : 0xF;
    out.push_back(static_cast<char>(high << 4 | low));
  }
  return out;
}

// The view carries its length, so zero bytes inside the content do not end it.
platform::Bytes bytes(std::string_view raw) { return platform::Bytes(raw); }
platform::Bytes plmn(std::uint32_t mnc) {  // MCC 001 with a two-digit MNC
  // The last byte holds the MNC's digits swapped: 12 gives 0x21 and 2 gives 0x20. An MNC of 100 or
  // more would break this, as its tens no longer fit a nibble.
  return platform::bytesOf({0x00, 0xF1, static_cast<std::uint8_t>((mnc % 10) << 4 | mnc / 10)});
}
platform::Bytes ipv4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  return platform::bytesOf({a, b, c, d});
}
platform::Bytes ipv6(std::uint16_t last) {  // in the documentation prefix 2001:db8::/32
  return platform::bytesOf({0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                            static_cast<std::uint8_t>(last >> 8),
                            static_cast<std::uint8_t>(last & 0xFF)});
}

// The files are added in the order of the calls below. The length byte 8 of the IMSI file fits an
// IMSI of 15 digits: the leading 9 makes 16 nibbles, thus 8 bytes. An IMSI of another length would
// need another length byte and parity nibble.
platform::Bytes simFiles(const ReportContext& c) {
  KCellularSimCardFiles r;
  r.setTimestamp(c.timeMs);
  const auto file = [&r](std::uint32_t id, std::string content) {
    auto e = std::make_shared<ElementaryFile>();
    e->setEfId(id);
    e->setContent(bytes(content));
    r.addEfList(std::move(e));
  };
  file(0x2FE2, swappedBcd(c.drive.iccid));  // ICCID
  // IMSI: its length, then the digits after a parity nibble (9: an odd number of digits).
  file(0x6F07, std::string{8} + swappedBcd("9" + c.drive.imsi));
  // Braces make a string of these four byte values. A quoted literal would end at its first zero
  // when turned into a string.
  file(0x6FAD, std::string{0, 0, 0, 2});  // administrative data: two MNC digits
  std::string spn = std::string{1} + "Simulated Net";
  // One leading byte and 13 letters make 14, so three 0xFF bytes fill the file up to 17. A longer
  // name would be cut here.
  spn.resize(17, '\xFF');
  file(0x6F46, spn);
  return encoded(r);
}

platform::Bytes mmCommonInfo(const ReportContext& c) {
  KCellularMmCommonInfo r;
  r.setTimestamp(c.timeMs);
  // Without the length byte and parity nibble of the SIM file: 15 digits give 8 bytes, the last
  // with F in its high nibble.
  r.setImsi(bytes(swappedBcd(c.drive.imsi)));
  for (std::uint32_t mnc : {kMnc, 2u}) {  // the home network and one equivalent
    auto e = std::make_shared<Plmn>();
    e->setEncodedPlmn(plmn(mnc));
    r.addEplmnList(std::move(e));
  }
  // The ban covers one tracking area of network 2, not the network, which is in the equivalent
  // list above.
  auto forbidden = std::make_shared<KCellularTrackingAreaId>();
  forbidden->setEncodedPlmn(plmn(2));
  forbidden->setTac(1);
  r.addRoamingFtaiList(std::move(forbidden));
  return encoded(r);
}

// The location and routing areas are those of the latest update in UMTS or GSM; on LTE they
// stay registered through the combined updates.
platform::Bytes mmContext(const ReportContext& c) {
  KCellularMmContext r;
  r.setTimestamp(c.timeMs);
  r.setRegStatus(0);
  r.setUpdateStatus(1);
  auto lai = std::make_shared<KCellularLocationAreaId>();
  lai->setEncodedPlmn(plmn(kMnc));
  lai->setLac(c.drive.locationArea);
  r.setLai(std::move(lai));
  r.setTmsi(c.drive.tmsi);
  // One hour, the same period that gsmIdleConfig gives in tenths of an hour; change both together.
  r.setT3212DurS(3600);
  r.setProcFailureCause(0);
  r.setRejectCause(0);
  r.setIsCombinedProc(true);
  return encoded(r);
}

platform::Bytes gmmContext(const ReportContext& c) {
  KCellularGmmContext r;
  r.setTimestamp(c.timeMs);
  r.setRegStatus(0);
  r.setUpdateStatus(0);
  auto rai = std::make_shared<RoutingAreaId>();
  rai->setEncodedPlmn(plmn(kMnc));
  // A routing area code counts within its location area, so both come from the drive's record of
  // the latest update.
  rai->setLac(c.drive.locationArea);
  rai->setRac(c.drive.routingArea);
  r.setRai(std::move(rai));
  r.setPTmsi(c.drive.pTmsi);
  r.setT3312DurS(3240);
  r.setProcFailureCause(0);
  r.setRejectCause(0);
  r.setRegProc(c.drive.gmmProcedure);
  return encoded(r);
}

platform::Bytes emmContext(const ReportContext& c) {
  const Drive& d = c.drive;
  KCellularEmmContext r;
  r.setTimestamp(c.timeMs);
  r.setRegStatus(0);
  r.setUpdateStatus(0);
  r.setUeOpMode(2);  // combined CS and PS, mode 1
  // One identity per area in the drive's list, all in the home network; an empty list adds none.
  for (std::uint32_t area : d.trackingAreas) {
    auto tai = std::make_shared<KCellularTrackingAreaId>();
    tai->setEncodedPlmn(plmn(kMnc));
    tai->setTac(area);
    r.addTaiList(std::move(tai));
  }
  auto guti = std::make_shared<Guti>();
  guti->setMmegi(32769);
  guti->setMmec(1);
  // Only this part of the identity follows the drive; the group and code above stay fixed, as if
  // one MME served the whole drive.
  guti->setMTmsi(d.mTmsi);
  r.setGuti(std::move(guti));
  r.setRejectCause(0);
  r.setRegProc(d.emmProcedure);
  r.setT3412DurS(kT3412S);
  r.setIsImsVoiceSupported(true);
  r.setIsEmergBearerSupported(false);
  return encoded(r);
}

platform::Bytes activeBearers(const ReportContext& c) {
  const std::string& imsi = c.drive.imsi;
  // Reads the IMSI unchecked. The addresses below use positions 10 to 14, so it must have at least
  // 15 digits.
  const auto digit = [&imsi](std::size_t i) { return static_cast<std::uint8_t>(imsi[i] - '0'); };
  KCellularActivatedBearerContexts r;
  r.setTimestamp(c.timeMs);
  // Has to match the number of contexts added below.
  r.setBearerContextCount(2);
  auto internet = std::make_shared<BearerContext>();
  internet->setCid(1);
  internet->setNsapi(5);
  internet->setApn(platform::Text("internet"));
  internet->setPdpType(0);  // IPv4
  // The address derives from the IMSI's last three digits, so it stays the same for one SIM.
  // Digits 1, 2, 3 give 12 as the third byte and 1 + 60 = 61 as the last; the largest values, 99
  // and 181, still fit a byte.
  internet->setPdpAddr(ipv4(10, 64, static_cast<std::uint8_t>(digit(12) * 10 + digit(13)),
                            static_cast<std::uint8_t>(1 + digit(14) * 20)));
  internet->setPrimaryDnsType(0);
  internet->setPrimaryDnsAddr(ipv4(192, 0, 2, 53));
  internet->setSecondaryDnsType(0);
  internet->setSecondaryDnsAddr(ipv4(198, 51, 100, 53));
  internet->setIsAddrIratMobile(true);
  r.addBearerContexts(std::move(internet));
  auto ims = std::make_shared<BearerContext>();
  ims->setCid(2);
  ims->setNsapi(6);
  ims->setApn(platform::Text("ims"));
  ims->setPdpType(1);  // IPv6
  // Digits 4 and 5 give 4000 + 500 + 1 = 4501, or 0x1195, in the last two bytes. The largest,
  // 9901, fits 16 bits.
  ims->setPdpAddr(ipv6(static_cast<std::uint16_t>(digit(10) * 1000 + digit(11) * 100 + 1)));
  ims->setPrimaryDnsType(1);
  ims->setPrimaryDnsAddr(ipv6(0x53));
  ims->setIsAddrIratMobile(false);
  r.addBearerContexts(std::move(ims));
  return encoded(r);
}

// Rows may stand in any order, as reportKinds sorts the joined list, but an ID must not recur in
// any technology's table: reportKind returns a single entry.
constexpr ReportKind kCommonReports[] = {
    {0x3C0013, SentWhile::Always, simFiles},   {0x3CD509, SentWhile::Always, mmCommonInfo},
    {0x3CD50A, SentWhile::Always, mmContext},  {0x3CD50B, SentWhile::Always, gmmContext},
    {0x3CD50C, SentWhile::Always, emmContext}, {0x3CD50D, SentWhile::Always, activeBearers},
};

}  // namespace

std::span<const ReportKind> commonReports() { return kCommonReports; }

}  // namespace simulator
