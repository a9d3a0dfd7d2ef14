-- Table Type of PQRSTemp.adt is ADT
Create Table PQRSTemp(
PQRSTopic Char( 50 ),
Measure Char( 50 ),
ChartNumber Char( 50 ),
FirstName Char( 50 ),
LastName Char( 50 ),
CaseNumber Integer,
ClaimNumber Integer,
Diagnosis Char( 10 ),
ProcedureCode Char( 15 ),
InsuranceName Char( 50 ),
IsMedicare Char(1),
PlaceOfService Char(2),
Gender Char(1),
DOB Date,
DateOfService Date,
EligibleVisits Integer,
ReportedVisits Integer,
ReportWith Char( 60 ) );
EXECUTE PROCEDURE sp_CreateIndex90( 'PQRSTemp', 'PQRSTemp.adi', 'PRIMARY', 'ChartNumber;Measure', '', 2, 512, NULL );
EXECUTE PROCEDURE sp_CreateIndex90( 'PQRSTemp', 'PQRSTemp.adi', 'IDXPayerMeasure', 'InsuranceName;Measure', '', 2, 512, NULL );
