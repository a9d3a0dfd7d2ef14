Select * From "2016PQRSMeasures.adt"
Where
 [Measure] = :meas
 and [Coding System] = :cs
 and [Code] = :cod
