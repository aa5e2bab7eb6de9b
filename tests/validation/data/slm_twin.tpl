ptf $
$rough   $
