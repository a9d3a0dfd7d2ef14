Select * From "2016PQRSMeasures.adt"
Where
 [Coding System] = :cs
 and [Code] = :cod
