// Every text the wizard form shows, in the program's 8-bit code page
// (Windows-1252: "\xEF" is the i with diaeresis).
#pragma once

namespace app::texts {

// FormCaption and ApplicationTitle hold the same text as separate constants; changing one leaves
// the other as it is.
inline constexpr const char* FormCaption = "Setup";
inline constexpr const char* ApplicationTitle = "Setup";

inline constexpr const char* Cancel = "&Annuleer";
inline constexpr const char* Next = "Volgende >";
// Label8 on page 4 tells the user to click this button by its text, so the two must change
// together.
inline constexpr const char* Finish = "Voltooien";

// Page captions, in index order.
inline constexpr const char* PageStart = "Start";
// The same text as Label5, page 1's heading, but a separate constant.
inline constexpr const char* PageLocation = "Locatie";
inline constexpr const char* PageProxy = "ProxySettings";
inline constexpr const char* PageInstall = "InstallMain";
inline constexpr const char* PageDone = "Einde";
inline constexpr const char* PageAbort = "Abort";

// Page 0.
inline constexpr const char* Label2 =
    "Welkom bij het installatie programma voor VESTARO 07 Klant Synchronisatie module";
// The compiler joins adjacent literals; the blank at the end of the first one is all that keeps
// the two sentences apart.
inline constexpr const char* Label3 =
    "Deze routine zal Import Halvind CAB module op uw computer installeren. "
    "Kies voor Volgende om door te gaan.";
inline constexpr const char* Label4 =
    "WAARSCHUWING: dit programma is beschermd door de auteurswet en internationale verdragen.";

// Page 1.
inline constexpr const char* Label5 = "Locatie";
inline constexpr const char* Label6 = "Selecteer de locatie van Vestaro";
inline constexpr const char* Label31 = "Selecteer uw bedrijf";
// Split the same way; the trailing blank of the first part is the only separator between the words
// it joins.
inline constexpr const char* Label9 =
    "Indien u een geldig e-mailadres opgeeft krijgt u een melding via mail indien er een fout "
    "optreedt bij het uitvoeren van de module";
inline constexpr const char* Label1 = "E-mail adres";

// Page 2.
inline constexpr const char* Label18 = "Proxy Instellingen";
inline constexpr const char* Label19 =
    "Het installatie programma zal de nodige componenten downloaden en installeren.";
inline constexpr const char* Label23 =
    "Het installatie programma vereist hiervoor toegang tot het internet .  "
    "Schakel eventueel uw firewall programma uit.";
inline constexpr const char* Label24 =
    "Indien u over een proxyserver beschikt kan u hier de gegevens ingeven.";
inline constexpr const char* ProxyUse = "Een proxyserver gebruiken";
inline constexpr const char* Label20 = "Adres";
inline constexpr const char* Label21 = "Poort";

// Page 3.
inline constexpr const char* Label14 = "Vooruitgang";
inline constexpr const char* Label15 = "Even geduld aub.";
// A hex escape takes every hex digit that follows it, so "\xEF" works only because "n" is not one;
// a following digit or letter a to f would need the literal split after the escape.
inline constexpr const char* Label16 = "De componenten worden gedownload en ge\xEFnstalleerd";

// Page 4.
inline constexpr const char* Label7 = "Installatie voltooid";
// The same escape rule as Label16 applies; the button it names is Finish.
inline constexpr const char* Label8 =
    "Deze routine heeft met succes de module op uw computer ge\xEFnstalleerd. "
    "Klik op Voltooien om af te sluiten.";

// Page 5.
inline constexpr const char* Label27 = "Installatie is niet voltooid";
// The same escape rule as Label16 applies.
inline constexpr const char* Label28 =
    "Het programma is niet succesvol ge\xEFnstalleerd op uw PC. "
    "Het progamma zal mogelijk niet correct werken.";
inline constexpr const char* Label30 = "Voer de installatie later opnieuw uit.";
inline constexpr const char* Label29 =
    "Neem contact op met Kelmar BVBA indien het probleem zich blijft voordoen.";

// Messages of the location checks.
inline constexpr const char* NoDataAtLocation = "Opgegeven locatie bevat geen gegevens!";
inline constexpr const char* NoCompanySelected = "Geen bedrijf geselecteerd!";
// The message for texts that fail IsAcceptableEmailAddress, the location page's e-mail check.
inline constexpr const char* InvalidEmailAddress = "U hebt een ongeldig e-mailadres opgegeven !";

// Dialog texts; each passes through the translation lookup.
inline constexpr const char* Warning = "WAARSCHUWING";
inline constexpr const char* NotCompleted = "De installatie is niet voltooid.";
inline constexpr const char* AreYouSure = "Bent u zeker ?";

}  // namespace app::texts
