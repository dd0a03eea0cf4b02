#!/usr/bin/perl
# An independent SOAP client (Perl SOAP::Lite) calling the training exchange:
# logs in by password (the digest computed here, apart from the C++ code), reads
# the exchange's clock and calls one trading operation with a TAuthHeader.
# Prints what it read as name=value lines.
# Usage: soap_lite_client.pl BASE_URL LOGIN PASSWORD OPERATION REQUEST_TEXT
use strict;
use warnings;
use Encode qw(decode encode);
use Digest::MD5 qw(md5_hex);
use SOAP::Lite;

binmode STDOUT, ':encoding(UTF-8)';
my ($base, $login, $password, $operation, $request) = map { decode('UTF-8', $_) } @ARGV;
$request =~ s/\\x7F/\x7F/g;

sub client {
    my ($path, $ns) = @_;
    return SOAP::Lite->proxy("$base$path", timeout => 30)->uri($ns)->on_action(sub { qq("$ns#$_[1]") });
}

sub string { SOAP::Data->name($_[0])->type('string')->value($_[1]) }
sub int32  { SOAP::Data->name($_[0])->type('int')->value($_[1]) }

sub checked {
    my ($som) = @_;
    if ($som->fault) {
        print 'fault=', $som->faultstring, "\n";
        exit 0;
    }
    return $som;
}

# MD5 over the first L bytes of the UTF-16LE text, after a Windows-1251 round trip.
my $trimmed = $password =~ s/^[\x00-\x20]+|[\x00-\x20]+$//gr;
my $ansi = decode('cp1251', encode('cp1251', $trimmed));
my $digest = uc md5_hex(substr(encode('UTF-16LE', $ansi), 0, length($ansi)));

my $loginService = client('/soap/ILoginSRV', 'urn:LoginIntf-ILogin');
my $now = checked($loginService->call('GetServerDateTime'));
print 'server_time=', $now->result, "\n";

my $authorisation = SOAP::Data->name('AuthorisationData' => \SOAP::Data->value(
    string('Login', $login), string('Password', $digest),
    string('IDApplication', '{50A5F9C2-7A75-4577-B795-D245F96AB005}'), string('ApplicationVersion', '1.0.0.1')));
my $user = checked($loginService->call('LoginByPassword', $authorisation,
    SOAP::Data->name('AuthorizedUserData' => \SOAP::Data->value())))->valueof('//AuthorizedUserData');
print "session_key=$user->{SessionKey}\n", "trader=$user->{IDTrader}\n", "role=$user->{IDRole}\n";

my $header = SOAP::Header->name('TAuthHeader')->uri('urn:UServiceWH')->value(\SOAP::Data->value(
    string('Account', $user->{SessionKey}), int32('BaseType', 1),
    SOAP::Data->name('TimeStamp')->type('dateTime')->value('2026-12-12T10:00:00.000+03:00')));
my $trading = client('/soap/ITARN_SERV_WH', 'urn:UServiceWH-ITARN_SERV_WH');
print 'exchange_time=', checked($trading->call('GetTimeAsDouble', $header))->result, "\n";

my $answer = checked($trading->call($operation, $header, string('Request', $request), string('Response', ''),
    string('ErrMsg', ''), int32('ErrCode', 0)));
my $response = $answer->valueof("//${operation}Response/Response") // '';
$response =~ s/\x7F/\\x7F/g;
print 'return=', $answer->result, "\n", "response=$response\n",
    'errmsg=', $answer->valueof("//${operation}Response/ErrMsg") // '', "\n",
    'errcode=', $answer->valueof("//${operation}Response/ErrCode"), "\n";
